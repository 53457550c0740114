// A year on the driver's clock, from 31 December 2027 to 1 January 2029:
// one station, played in the process by the simulator's responder, is
// polled across every hour mark (so across every midnight, month end, year
// end and 29 February 2028) and records history there and once more at a
// moment inside each hour that moves on from hour to hour; the host reads
// the new records and saves the HDB file every hour, and the log writes
// every exchange under a small bound.
//
// The clock jumps between the bursts of exchanges, when the line rests after
// an answer. At the end every record the station wrote is in the HDB file,
// each one's time as the host reads it is the civil time it was recorded
// at, no exchange failed and the log never took more than twice its bound.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config/par_file.h"
#include "diag/window_model.h"
#include "engine/cycle.h"
#include "history/history_file.h"
#include "history/history_readout.h"
#include "host/answer_handling.h"
#include "host/driver_commands.h"
#include "host/driver_handle.h"
#include "host/lifecycle.h"
#include "responder.h"
#include "sim_config.h"
#include "support/fake_clock.h"
#include "support/memory_line.h"
#include "support/temp_dir.h"

namespace qz {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

constexpr std::uint8_t kAddress = 21;
constexpr std::uint64_t kLogBound = 64 * 1024;
constexpr std::int64_t kHourMs = 3'600'000;

// Under a sanitizer the engine runs ten times slower: the span then ends
// after 29 February 2028, still across the year's end.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr auto kLastDay = year{2028} / March / 2;
#else
constexpr auto kLastDay = year{2029} / January / 1;
#endif

const std::string kParFile =
    "{ $DIAGS }\r\n"
    "[COM]\r\n  IRQ 4\r\n  BASE $3F8\r\n  BAUD 9600\r\n  BITS 8\r\n  PARITY NONE\r\n  STOP 1\r\n  OPTIONS 0\r\n"
    "  BUFFER_SIZE 4096\r\n  DRIVER SYSTEM 1\r\nEND\r\n"
    "[GLOBAL]\r\n  PREFIX $10$02\r\n  SUFFIX $10$03\r\n  PRESUFFIX NONE\r\n  ADDRESS 1\r\n  ANSWER_TIME 0.5\r\n"
    "  SILENCE_WAIT 2\r\n  RTS_TIME_ON 0\r\n  RTS_TIME_OFF 0\r\n  DEF_ANALOG_IN_ADDR 256\r\n  SLEEP_TIME 60.0\r\n"
    "  SLEEP_COUNT 3\r\n  IDLE_TIME 10\r\nEND\r\n"
    "[STATION]\r\n  ADDRESS 21\r\n  RETRANSLATION 0\r\n  NAME \" Reservoir\"\r\n  NUM_BINAR_IN 8\r\n"
    "  NUM_BINAR_OUT 0\r\n  NUM_ANALOG_IN 2\r\n  NUM_COUNTER_IN 0\r\n  NUM_MEMORY_IN 0\r\n  NUM_MEMORY_OUT 0\r\n"
    "  BINAR_IN_XOR NONE\r\n  BINAR_OUT_XOR NONE\r\n  DEF_ANALOG_IN_ADDR FROM_GLOBAL\r\n  DEF_MEMORY_IN NONE\r\n"
    "  DEF_MEMORY_OUT NONE\r\n  DEF_COUNTER_IN NONE\r\n  ORIGINAL_CHANNELS\r\nEND\r\n";

// The civil time of a clock reading, as std::chrono counts it.
struct Civil {
  int Year, Month, Day, Hour, Minute, Second;
  bool operator==(const Civil&) const = default;
};

Civil CivilOf(const LocalDateTime& t) { return {t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second}; }

// Seconds since 1 January 2000 of a civil time: the stations' clock.
std::int64_t StationSecondsOf(const LocalDateTime& t) {
  const sys_days date = year{t.Year} / month{static_cast<unsigned>(t.Month)} / day{static_cast<unsigned>(t.Day)};
  const std::int64_t days = (date - sys_days{year{2000} / January / 1}).count();
  return days * 86400 + t.Hour * 3600 + t.Minute * 60 + t.Second;
}

std::string Text(const Civil& c) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c.Year, c.Month, c.Day, c.Hour, c.Minute, c.Second);
  return buf;
}

struct WrittenRecord {
  std::uint32_t Index;
  std::uint16_t Code;
  float Value;
  Civil At;
};

std::uintmax_t SizeOf(const fs::path& path) {
  std::error_code ec;
  const auto n = fs::file_size(path, ec);
  return ec ? 0 : n;
}

class SimulatedYear : public ::testing::Test {
 protected:
  void SetUp() override {
    DriverState& s = State();
    h->Window = std::make_shared<WindowModel>();
    InitDriverState(s);
    s.Config.DriverName = "YEAR";
    ASSERT_TRUE(LoadParameterText(s.Config, s.Log, h->Window.get(), kParFile)) << s.Config.ParseErrorText.str();
    ASSERT_TRUE(s.Log.Enabled());
    s.Log.SetMaxBytes(kLogBound);
    ClearStationValues(s.Config);
    s.Engine.LastTimeOfDayMs = TimeOfDayMs(clock);
    s.Engine.LastTimeOfDay = s.Engine.LastTimeOfDayMs / 10;
    s.Engine.LastCycleStart = DateTimeValue(clock.Now());
    SelectHistoryStation(s, 1);
    SelectHistoryUser(s, 1);

    sim::SimSetup setup;
    std::string error;
    ASSERT_TRUE(sim::LoadSetupText(kParFile, setup, error)) << error;
    sim::ResponderOptions options;
    options.TurnaroundMs = 3;
    options.WallBase = StationSecondsOf(clock.Now());
    responder = std::make_unique<sim::Responder>(std::move(setup), options);
    station = responder->Find(kAddress);
    ASSERT_NE(station, nullptr);

    io = std::make_unique<EngineIo>(EngineIo{
        line, clock, [this](std::string_view text) { AddEvent(h->Window.get(), text); }, {},
        [this](std::string_view label, std::string_view text) { State().Log.Line(label, text); }});
    cycle = std::make_unique<CommunicationCycle>(
        EngineRecordsOf(s), *io,
        [this](const ReceivedEntry& e) { return DecodeAnswer(State(), e.Answer.view(), e.SentFrame.view(), e.Values); },
        std::function<void()>{});
  }
  void TearDown() override {
    cycle.reset();
    DisposeInstance(h);
  }

  DriverState& State() { return *h->State; }
  std::int64_t SimMs() const { return clock.SteadyMs() - start; }

  // The driver's frames reach the station; its answers wait for their time.
  void ToStation() {
    const std::string sent = line.Take();
    if (sent.empty()) return;
    for (sim::Outgoing& o : responder->Receive(sent, SimMs())) toDriver.push_back(std::move(o));
  }
  void ToDriver() {
    for (sim::Outgoing& o : responder->Tick(SimMs())) toDriver.push_back(std::move(o));
    while (!toDriver.empty() && toDriver.front().DueMs <= SimMs()) {
      line.Receive(toDriver.front().Bytes);
      toDriver.pop_front();
    }
  }

  // Runs the line as the communication thread would, the clock moving to
  // whatever comes first: the time the machine asked for, the next answer,
  // or until. Returns whether it got there.
  bool RunUntil(std::int64_t untilSimMs, const std::function<bool()>& done = {}) {
    for (int wakes = 0; wakes < 200000; ++wakes) {
      const StepResult next = cycle->Run(line.Open, State().Config.IdleTime);
      ++cycles;
      ToStation();
      if (done ? done() : SimMs() >= untilSimMs) return true;
      if (SimMs() >= untilSimMs) return false;
      std::int64_t wake = untilSimMs;
      if (next.At) wake = std::min(wake, *next.At - start);
      if (!toDriver.empty()) wake = std::min(wake, toDriver.front().DueMs);
      if (wake > SimMs()) clock.AdvanceMs(wake - SimMs());
      ToDriver();
    }
    return false;
  }

  // Between two answers nothing is in flight: the clock may jump. (The
  // answer's trailer may still wait on the line; the next hunt for a
  // prefix passes over it.)
  bool Resting() {
    const EngineState& e = h->State->Engine;
    return toDriver.empty() && (e.ThreadPhase == Phase::Silence || e.ThreadPhase == Phase::Idle);
  }
  bool JumpTo(std::int64_t simMs) {
    if (!RunUntil(SimMs() + 10'000, [this] { return Resting(); })) {
      const EngineState& e = State().Engine;
      ADD_FAILURE() << "the line never rests: phase " << static_cast<int>(e.ThreadPhase) << ", sent "
                    << e.SentCount.value() << ", received " << e.ReceivedCount.value() << ", answers waiting "
                    << toDriver.size();
      return false;
    }
    if (simMs > SimMs()) clock.AdvanceMs(simMs - SimMs());
    return true;
  }

  void Record(std::uint16_t code) {
    const auto index = station->HistoryTop();
    const float value = static_cast<float>(written.size()) + 0.5f;
    station->AddHistoryRecord(code, responder->WallNow(SimMs()), value);
    written.push_back({index, code, value, CivilOf(clock.Now())});
  }

  void ObserveLog() {
    const std::string current = State().Log.FileName();
    const std::uintmax_t size = SizeOf(current);
    if (size < lastLogSize) ++rotations;
    lastLogSize = size;
    mostLogBytes = std::max(mostLogBytes, size + SizeOf(OlderLogName(current)));
  }

  // A dir in memory where there is one: a save an hour is many writes.
  testing::TempDir dir{fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()};
  testing::ScopedEnv root{"QZ_ROOT", dir.path().string()};
  testing::ScopedEnv hdb{"QZ_HDB_DIR", dir.path().string()};
  test::FakeClock clock{LocalDateTime{2027, 12, 31, 0, 0, 0, 0}};
  const std::int64_t start = clock.SteadyMs();
  test::MemoryLine line;
  DriverHandle* h = MakeDriverInstance();
  std::unique_ptr<sim::Responder> responder;
  sim::Station* station = nullptr;
  std::unique_ptr<EngineIo> io;
  std::unique_ptr<CommunicationCycle> cycle;
  std::deque<sim::Outgoing> toDriver;
  std::vector<WrittenRecord> written;
  long cycles = 0;
  int rotations = 0;
  std::uintmax_t lastLogSize = 0, mostLogBytes = 0;
};

TEST_F(SimulatedYear, EveryHoursRecordsReachTheFileWithTheirCivilTimes) {
  const auto began = steady_clock::now();
  const std::int64_t end = (sys_days{kLastDay} - sys_days{year{2027} / December / 31}).count() * 86400'000LL +
                           kHourMs;  // into the first hour of the last day
  int hours = 0, saves = 0;
  for (std::int64_t mark = kHourMs; mark <= end; mark += kHourMs, ++hours) {
    // Across the hour mark: the last second of the hour and the first.
    ASSERT_TRUE(JumpTo(mark - 4));
    ASSERT_TRUE(RunUntil(mark - 2));
    Record(1);
    ASSERT_TRUE(RunUntil(mark));
    Record(2);
    ASSERT_TRUE(RunUntil(mark + 2));

    // Inside the hour, at a minute and second that move on every hour; the
    // host reads the new records and saves the file.
    const std::int64_t inside = mark + (hours * 7 % 60) * 60'000 + (hours * 13 % 60) * 1000 + 250;
    ASSERT_TRUE(JumpTo(inside));
    Record(3);
    StartHistoryReadout(*h);
    ASSERT_TRUE(RunUntil(SimMs() + 60'000, [this] {
      return State().History.Query.HistoryState == HistoryPhase::Finished && Resting();
    })) << Text(CivilOf(clock.Now())) << ": the read-out did not finish, state "
        << static_cast<int>(State().History.Query.HistoryState);
    ASSERT_EQ(State().History.Query.HistoryUserPos, static_cast<std::int32_t>(station->HistoryTop()));
    SaveHistories(State(), h->Window.get());
    ++saves;
    ASSERT_FALSE(State().History.Saves.AnyFailed()) << Text(CivilOf(clock.Now()));
    ObserveLog();
  }

  // Every record the station wrote is in the file, with its code, its value
  // and, as the host reads it, the civil time it was recorded at.
  const std::string file = testing::ReadFile(HistoryFileName("YEAR", 1));
  ASSERT_EQ(file.size(), kHistoryImageSize);
  HistoryImage saved;
  std::copy(file.begin(), file.end(), saved.Bytes.begin());
  auto& image = State().History.ImageSlot(1);
  ASSERT_TRUE(image);
  *image = saved;
  int wrongTimes = 0;
  for (const WrittenRecord& w : written) {
    const HistoryRecord r = ReadHistoryRecord(saved, w.Index);
    ASSERT_EQ(r.Code, w.Code) << "record " << w.Index << " of " << Text(w.At);
    ASSERT_EQ(std::bit_cast<float>(r.ValueBits), w.Value) << "record " << w.Index << " of " << Text(w.At);
    State().History.Query.HistoryRecordIndex = static_cast<std::uint16_t>(w.Index);
    ASSERT_TRUE(UpdateHistoryDateWords(State().History, State().Config.StationCount));
    const auto& d = State().History.Query.DateWords;
    const Civil shown{d[2], d[1], d[0], d[3], d[4], d[5]};
    if (shown != w.At && wrongTimes++ < 5) ADD_FAILURE() << "record " << w.Index << ": " << Text(shown) << " instead of " << Text(w.At);
  }
  EXPECT_EQ(wrongTimes, 0);
  EXPECT_EQ(ReadHistoryRecord(saved, static_cast<std::uint32_t>(written.size())).Code, 0) << "no record beyond";

  // The line never failed; the log stayed within its bound.
  const StationRecord& st = State().Config.Station(1);
  EXPECT_EQ(st.TimeoutCount, 0);
  EXPECT_EQ(st.ErrorAnswerCount, 0);
  EXPECT_GT(st.RequestCount, 0);
  EXPECT_EQ(State().History.Saves.FailedCount, 0u);
  EXPECT_GT(rotations, 10);
  EXPECT_LE(mostLogBytes, 2 * kLogBound);

  const double took = duration<double>(steady_clock::now() - began).count();
  std::printf("[ year     ] %d hours to %s, %zu records, %d saves, %.0f requests, %ld wakes, %d log moves, "
              "at most %ju log bytes on disk, %.1f s\n",
              hours, Text(CivilOf(clock.Now())).c_str(), written.size(), saves, static_cast<double>(st.RequestCount), cycles,
              rotations, mostLogBytes, took);
}

}  // namespace
}  // namespace qz
