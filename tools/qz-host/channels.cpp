/*
 * Describes a host channel number: what it names and which type codes a write and a read carry,
 * with 0 marking a direction that is not available. DescribeChannel tries its sources in a fixed
 * order and returns the first match. The order is a QQ variable keyed by the channel, then the
 * fixed driver-channel table, then the sample and history ranges, then a station item, then the
 * line-value range. StationItem builds the text and types for station items, using
 * StatusWriteType, StatusReadType and BlockItemTypeCode. The layout supplies station names and the
 * driver state, and without a config nothing is found.
 */
#include "channels.h"

#include <iterator>

#include "host/channel_index.h"

namespace qzhost {

namespace {

// One fixed driver channel. What is the label DescribeChannel puts after "driver channel: ".
struct DriverChannel {
  long Channel;
  std::uint32_t WriteType;  // 0: read only
  std::uint32_t ReadType;   // 0: write only
  const char* What;
};

// The channels that name driver-level values and commands.
constexpr DriverChannel kDriverChannels[] = {
    {486, 10, 10, "sent-message count"},
    {487, 2, 0, "on-demand read block"},
    {60000, 3, 0, "sample station"},
    {60001, 3, 0, "sample period"},
    {60002, 4, 0, "sample index"},
    {60003, 2, 0, "sample read-out start"},
    {60018, 0, 2, "sample read-out running"},
    {60021, 2, 0, "sample file write"},
    {60022, 2, 2, "sample-file flag"},
    {60292, 2, 0, "sample kind table switch"},
    {65398, 2, 0, "beep"},
    {65399, 0, 10, "cycle time"},
    {65400, 7, 7, "history station"},
    {65401, 7, 7, "history user"},
    {65402, 0, 5, "history user position"},
    {65403, 0, 5, "history top"},
    {65404, 0, 7, "history state"},
    {65405, 0, 10, "history elapsed time"},
    {65406, 10, 10, "history time-out"},
    {65407, 2, 0, "history read-out start"},
    {65408, 2, 0, "history read-out abort"},
    {65409, 0, 8, "history aux"},
    {65410, 4, 4, "history record index"},
    {65411, 0, 4, "history record code"},
    {65412, 0, 5, "history record time"},
    {65413, 0, 9, "history record value"},
    {65414, 0, 8, "history capacity"},
    {65415, 2, 0, "save the history files"},
    {65422, 0, 2, "last history save failed"},
    {65423, 0, 5, "failed history saves"},
    {65531, 2, 0, "line reset"},
    {65532, 0, 12, "sample buffer"},
    {65533, 10, 10, "pending write value"},
    {65534, 10, 10, "pending write channel"},
    {65535, 2, 2, "pending write"},
};

// Read-only driver values behind the stations' channels.
constexpr long kFirstLineValue = 488;
// These line values are tested only after station items, so a station channel that falls in
// 488..499 is described as the station item.
constexpr long kLastLineValue = 499;

// Maps QQ value types to write type codes, which are the same codes BlockItemTypeCode gives for
// the shared kinds. String gets 0, so a QQ string has no write type.
std::uint32_t QqWriteType(qz::QqType type) {
  switch (type) {
    case qz::QqType::Byte: return 3;
    case qz::QqType::Word: return 4;
    case qz::QqType::Integer: return 7;
    case qz::QqType::Cardinal: return 5;
    case qz::QqType::Longint: return 8;
    case qz::QqType::Real: return 10;
    case qz::QqType::String: return 0;
  }
  // Reached only for a value outside the listed enumerators, such as a cast from a raw number.
  return 0;
}

}  // namespace

// Also used for block items whose type is a raw byte from the block's type table, so an unknown
// byte falls through to 0.
std::uint32_t BlockItemTypeCode(qz::BlockItemType type) {
  switch (type) {
    case qz::BlockItemType::Byte: return 3;
    case qz::BlockItemType::Word: return 4;
    case qz::BlockItemType::Integer: return 7;
    case qz::BlockItemType::Cardinal: return 5;
    case qz::BlockItemType::Longint: return 8;
    case qz::BlockItemType::Real: return 10;
  }
  return 0;
}

namespace {

// Builds a suffix such as " of station 3 (Name)". The parenthesis is left out when the layout has
// no station 3.
std::string OfStation(const Layout& layout, int n) {
  const StationLayout* s = layout.Station(n);
  return " of station " + std::to_string(n) + (s ? " (" + s->Name + ")" : std::string());
}

// Status channels a host writes: counters it presets, flags it acknowledges,
// commands it starts.
std::uint32_t StatusWriteType(qz::StatusChannel c) {
  using S = qz::StatusChannel;
  // The two counters are preset with code 10 and the flags and commands are written with code 2.
  // Every other status channel gets 0 and cannot be written.
  switch (c) {
    case S::ErrorNoAnswer:
    case S::MsgCounter: return 10;
    case S::out_read_BI:
    case S::out_read_AI:
    case S::out_read_CT:
    case S::out_read_AImorven:
    case S::out_read_KI:
    case S::out_write_BO:
    case S::out_write_KO:
    case S::out_write_all_BO_MO:
    case S::out_connect_modem:
    case S::bi_new_BI:
    case S::bi_new_AI:
    case S::bi_new_CT:
    case S::bi_new_MI:
    case S::bi_new_err_control:
    case S::in_active_message: return 2;
    default: return 0;
  }
}

// Counters and times read as 10, flags as 2, and name_channel as 11, the same code as display
// lines and QQ strings. A status listed in neither switch still Exists, but it has no read or
// write type.
std::uint32_t StatusReadType(qz::StatusChannel c) {
  using S = qz::StatusChannel;
  switch (c) {
    case S::ErrorNoAnswer:
    case S::MsgCounter:
    case S::ErrorInMess:
    case S::SilenceTime:
    case S::SleepTime:
    case S::ErrCount: return 10;
    case S::in_now_comm:
    case S::in_last_com_err:
    case S::bi_new_BI:
    case S::bi_new_AI:
    case S::bi_new_CT:
    case S::bi_new_MI:
    case S::bi_new_err_control:
    case S::in_connecting_modem:
    case S::in_connected_modem:
    case S::in_active_message: return 2;
    case S::name_channel: return 11;
    default: return 0;
  }
}

// Exists is set for every kind except None. Inputs only read, while BO, CT, MO and status writable
// flags also write.
ChannelInfo StationItem(const Layout& layout, const qz::StationChannel& c) {
  using K = qz::ItemKind;
  ChannelInfo info;
  info.Exists = true;
  const std::string index = std::to_string(c.Index);
  const std::string of = OfStation(layout, c.Station);
  switch (c.Kind) {
    // The comma operator sets What and the type codes in one statement for each case.
    case K::BinarIn: info.What = "BI " + index + of, info.ReadType = 2; break;
    case K::BinarOut: info.What = "BO " + index + of, info.WriteType = info.ReadType = 2; break;
    case K::AnalogIn: info.What = "AI " + index + of, info.ReadType = 10; break;
    case K::Counter: info.What = "CT " + index + of, info.WriteType = info.ReadType = 10; break;
    case K::MemoryIn: info.What = "MI " + index + of, info.ReadType = 10; break;
    case K::MemoryOut: info.What = "MO " + index + of, info.WriteType = info.ReadType = 10; break;
    case K::Status:
      info.What = std::string(qz::StatusChannelName(c.Status())) + of;
      info.WriteType = StatusWriteType(c.Status());
      info.ReadType = StatusReadType(c.Status());
      break;
    case K::Video: info.What = "display line " + index + of, info.ReadType = 11; break;
    // The block read is write-only: the host writes code 2 to it and reads nothing back.
    case K::BlockRead: info.What = "memory block read" + of, info.WriteType = 2; break;
    case K::BlockItem: {
      // Index is 1-based, so item 1 takes byte 0 of the block's Types and Directions. This line
      // relies on c.Block being set for block items.
      const auto type = static_cast<qz::BlockItemType>(c.Block->Types.byte(static_cast<std::size_t>(c.Index - 1)));
      const auto dir = static_cast<qz::BlockDirection>(c.Block->Directions.byte(static_cast<std::size_t>(c.Index - 1)));
      info.What = "memory block item " + index + " (" + BlockItemTypeName(type) + " " + BlockDirectionName(dir) + ")" + of;
      // Input items get no write type, while Output and Bidir items write with the same code they
      // read with.
      if (dir != qz::BlockDirection::Input) info.WriteType = BlockItemTypeCode(type);
      info.ReadType = BlockItemTypeCode(type);
      break;
    }
    case K::None: info.Exists = false; break;
  }
  return info;
}

}  // namespace

// Channels below 1 or above kMaxChannel, and a layout without a config, return info as
// default-constructed.
ChannelInfo DescribeChannel(const Layout& layout, long channel) {
  ChannelInfo info;
  if (channel < 1 || channel > kMaxChannel || !layout.Config) return info;
  // The lookups take the channel as a 16-bit number.
  const auto ch = static_cast<std::uint16_t>(channel);
  qz::DriverState& state = *layout.Config;
  // QQ variables are checked before every other source, so a QQ key shadows any driver or station
  // channel with the same number.
  if (const qz::QqMatch qq = qz::FindQqByKey(state.Config, ch); qq.Variable) {
    const qz::QqVariable& v = *qq.Variable;
    const QqLayout q{v.Key, v.Block, v.Group, v.Item, v.Type, v.Direction};
    info.Exists = true;
    info.What = "QQ [" + QqAddressText(q) + "] " + QqTypeName(v.Type) + " " + QqDirectionName(v.Direction) +
                OfStation(layout, qq.Station);
    info.WriteType = QqWriteType(v.Type);
    // The read code does not follow the write code. For example, a Byte QQ writes with 3 but reads
    // with 10, and only String (11) and Longint (8) differ from 10.
    info.ReadType = v.Type == qz::QqType::String ? 11 : v.Type == qz::QqType::Longint ? 8 : 10;
    // Only Write-direction QQ variables are marked unreadable.
    info.QqReadable = v.Direction != qz::QqDirection::Write;
    return info;
  }
  for (const DriverChannel& d : kDriverChannels) {
    // A write reaches these before any station item.
    if (d.Channel == channel) {
      return {true, std::string("driver channel: ") + d.What, d.WriteType, d.ReadType, false};
    }
  }
  // These ranges fill the gaps between table entries. For example, 60005 is a sample time byte
  // read with code 3, and it sits between 60003 and 60018.
  if (channel >= 60004 && channel <= 60009) return {true, "driver channel: sample time byte", 0, 3, false};
  if (channel >= 60010 && channel <= 60017) return {true, "driver channel: sample value", 0, 10, false};
  // 60100..60291 ends just below the table's 60292, which the loop above has already matched.
  if (channel >= 60100 && channel <= 60291) return {true, "driver channel: sample bit", 0, 2, false};
  if (channel >= 65416 && channel <= 65421) return {true, "driver channel: history record date", 0, 4, false};
  // A found station item is described by StationItem, and a not-found result falls through to the
  // line values.
  if (const qz::StationChannel c = qz::FindStationChannel(state, ch)) return StationItem(layout, c);
  // Line value 496 reads as 8, and every other line value reads as 10.
  if (channel >= kFirstLineValue && channel <= kLastLineValue)
    return {true, "driver channel: line value", 0, channel == 496 ? 8u : 10u, false};
  return info;
}

}  // namespace qzhost
