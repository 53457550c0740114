// qz-log: a driver log read back as the traffic on the line: the frames
// sent and received, check-byte failures, time-outs and sleep events; per
// station a summary; --follow for a log that is still growing.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "cli.h"
#include "file_bytes.h"
#include "follow.h"
#include "log_lines.h"
#include "log_stations.h"
#include "log_traffic.h"
#include "request_text.h"

namespace {

using namespace qz::readers;
using json = nlohmann::ordered_json;

// Prefix that Warn puts on every message.
constexpr const char* kTool = "qz-log";

// Set by OnSignal on SIGINT or SIGTERM, and polled by Follow's loop. volatile sig_atomic_t is the
// type a handler may write.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

// From and To are Since and Until parsed by main. They stay unset when the text is empty, and
// Shown then applies no time bound.
struct Options {
  std::string File;
  std::string Par;
  std::vector<int> Stations;
  std::string Since, Until;
  std::optional<std::int64_t> From, To;
  bool Json = false;
  bool Summary = false;
  bool Follow = false;
};

// An event passes when the station list is empty or holds its station, and when its Seconds lies
// within From..To, inclusive at both ends. Events with station -1 are hidden whenever a station
// filter is given.
bool Shown(const Options& o, const TrafficEvent& e) {
  if (!o.Stations.empty() && std::find(o.Stations.begin(), o.Stations.end(), e.Station) == o.Stations.end()) {
    return false;
  }
  if (o.From && e.Seconds < *o.From) return false;
  if (o.To && e.Seconds > *o.To) return false;
  return true;
}

// A negative kind gives "". Kind 7 gives "NAME (7)", or "kind (7)" when KindName has no name for
// it.
std::string KindText(int kind) {
  if (kind < 0) return "";
  const std::string name = KindName(kind);
  return (name.empty() ? "kind" : name) + " (" + std::to_string(kind) + ")";
}

void PrintText(const TrafficEvent& e) {
  std::string line = IsoText(e.Time) + " ";
  std::string kind = TrafficKindName(e.Kind);
  // Pads the event name to 9 characters so the station column lines up. Longer names are kept
  // whole.
  kind.resize(std::max<std::size_t>(kind.size(), 9), ' ');
  line += kind;
  line += e.Station >= 0 ? " st " + std::to_string(e.Station) : " -";
  if (!e.Name.empty()) line += " " + e.Name;
  std::string details;
  if (e.Kind == TrafficKind::Sent) {
    details = KindText(e.RequestKind) + " " + e.Item;
  } else if (e.Kind == TrafficKind::Received) {
    // A received frame without an answer time is a "report", and this replaces any "answer to"
    // text. With a time, " after N s" is appended.
    if (e.RequestKind >= 0) details = "answer to " + KindText(e.RequestKind);
    if (!e.AnswerSeconds) details = "report";
    else details += " after " + std::to_string(*e.AnswerSeconds) + " s";
    if (!e.Text.empty()) details += ": " + e.Text;
    if (!e.Values.empty()) details += " | " + e.Values;
  } else {
    details = e.Text;
  }
  if (!details.empty()) line += " : " + details;
  if (!e.Bytes.empty()) line += " [" + HexBytes(e.Bytes) + "]";
  std::puts(line.c_str());
}

// Writes one JSON object per line, in key order because ordered_json keeps it. Optional keys
// appear only when their field is set, and station is null for -1.
void PrintJson(const TrafficEvent& e) {
  json j{{"line", e.Line}, {"time", IsoText(e.Time)}, {"event", TrafficKindName(e.Kind)}};
  j["station"] = e.Station >= 0 ? json(e.Station) : json(nullptr);
  if (!e.Name.empty()) j["name"] = e.Name;
  if (e.RequestKind >= 0) {
    j["kind"] = e.RequestKind;
    j["kind_name"] = KindName(e.RequestKind);
  }
  if (!e.Item.empty()) j["item"] = e.Item;
  if (e.AnswerSeconds) j["answer_s"] = *e.AnswerSeconds;
  if (!e.Text.empty()) j["text"] = e.Text;
  if (!e.Values.empty()) j["values"] = e.Values;
  if (!e.Bytes.empty()) j["bytes"] = HexBytes(e.Bytes);
  std::puts(j.dump().c_str());
}

// The no-station entry (negative address) is skipped when it has neither requests nor answers. The
// mean is AnswerSum over Timed: three timed answers totalling 7 s give 2.33. The min, mean and max
// are printed only when some answer was timed.
void PrintSummary(const Options& o, const std::map<int, StationTraffic>& summary) {
  for (const auto& [address, s] : summary) {
    if (address < 0 && s.Requests == 0 && s.Answers == 0) continue;
    const double mean = s.Timed ? static_cast<double>(s.AnswerSum) / static_cast<double>(s.Timed) : 0;
    if (o.Json) {
      json j;
      j["station"] = address >= 0 ? json(address) : json(nullptr);
      if (!s.Name.empty()) j["name"] = s.Name;
      j["requests"] = s.Requests;
      j["answers"] = s.Answers;
      j["reports"] = s.Reports;
      j["timeouts"] = s.Timeouts;
      j["bad_checks"] = s.BadChecks;
      j["sleeps"] = s.Sleeps;
      if (s.Timed) j["answer_s"] = {{"min", s.AnswerMin}, {"mean", mean}, {"max", s.AnswerMax}};
      std::puts(j.dump().c_str());
      continue;
    }
    std::string head = address >= 0 ? "station " + std::to_string(address) : "no station";
    if (!s.Name.empty()) head += " (" + s.Name + ")";
    std::printf("%s: requests %zu, answers %zu (reports %zu), time-outs %zu, bad checks %zu, sleeps %zu", head.c_str(),
                s.Requests, s.Answers, s.Reports, s.Timeouts, s.BadChecks, s.Sleeps);
    if (s.Timed) std::printf(", answer time %lld..%lld s (mean %.2f s)", static_cast<long long>(s.AnswerMin),
                             static_cast<long long>(s.AnswerMax), mean);
    std::printf("\n");
  }
}

// Counts lines, passes parsed log lines to TrafficReader, and after each line prints or sums the
// events it has ready. This is why --follow output appears as the driver writes.
class Reader {
 public:
  Reader(const Options& o, LogStations* stations) : opt_(o), traffic_(stations) {}

  void Line(const std::string& text) {
    ++number_;
    // A blank line still advances number_, so later line numbers match the file. It counts as
    // neither parsed nor foreign.
    if (text.empty()) return;
    if (auto line = ParseLogLine(text, number_)) {
      ++parsed_;
      traffic_.Take(*line);
    } else {
      ++foreign_;
    }
    // Called after every line, foreign ones too, so events are never held back waiting for more
    // input.
    Flush();
  }
  // Must follow the last Line call. It lets TrafficReader close what is still open, such as an
  // unanswered request, and prints the resulting events.
  void Finish() {
    traffic_.Finish();
    Flush();
  }
  void Flush() {
    for (TrafficEvent& e : traffic_.Events()) {
      if (!Shown(opt_, e)) continue;
      if (opt_.Summary) AddToSummary(summary_, e);
      else if (opt_.Json) PrintJson(e);
      else PrintText(e);
    }
  }
  void Summary() const { PrintSummary(opt_, summary_); }
  std::size_t Parsed() const { return parsed_; }
  std::size_t Foreign() const { return foreign_; }

 private:
  const Options& opt_;
  TrafficReader traffic_;
  // number_ counts every line handed in, including blank ones, and is the line number given to
  // ParseLogLine.
  std::size_t number_ = 0, parsed_ = 0, foreign_ = 0;
  std::map<int, StationTraffic> summary_;
};

// A driver log has log lines from its start; a file without one in this
// many bytes is no log, whatever its size.
constexpr std::uint64_t kProbeBytes = 1024 * 1024;

// Feeds the file to the reader a chunk at a time, so that a log of any size
// takes the same memory. False, with the warning given, when it cannot be
// read or is plainly no log.
bool Stream(const Options& o, Reader& reader, std::uint64_t& total) {
  std::string error;
  const qz::FilePtr file = OpenFileForChunks(o.File, error);
  if (!file) {
    Warn(kTool, o.File, error);
    return false;
  }
  LineSplitter lines;
  std::vector<char> chunk(64 * 1024);
  std::size_t n = 0;
  // LineSplitter keeps a partial line across chunk boundaries, so only complete lines reach the
  // reader here.
  while ((n = std::fread(chunk.data(), 1, chunk.size(), file.get())) > 0) {
    total += n;
    lines.Feed(std::string_view(chunk.data(), n));
    for (const std::string& line : lines.Take()) reader.Line(line);
    // The test runs after each 64 KiB chunk, so it fires at the first chunk boundary at or past 1
    // MiB, which is after 16 chunks.
    if (reader.Parsed() == 0 && total >= kProbeBytes) {
      Warn(kTool, o.File, "not a driver log: no line in its first " + std::to_string(kProbeBytes) +
                              " bytes begins with a date, a time and a label");
      return false;
    }
  }
  if (std::ferror(file.get())) {
    // If errno is 0 after a read error, EIO's message is used so the warning still names a cause.
    Warn(kTool, o.File, std::string("cannot read: ") + std::strerror(errno ? errno : EIO));
    return false;
  }
  // A last line without a line end is handed over only once the file is exhausted.
  if (auto rest = lines.TakeRest()) reader.Line(*rest);
  return true;
}

// Exit codes come in this order: read failure, empty file, no log line at all, then any foreign
// lines giving the partial code. The events have already been printed when the partial warning
// appears.
int ReadWhole(const Options& o, Reader& reader) {
  std::uint64_t total = 0;
  if (!Stream(o, reader, total)) return kExitError;
  if (total == 0) {
    Warn(kTool, o.File, "empty file, no log lines");
    return kExitError;
  }
  reader.Finish();
  if (reader.Parsed() == 0) {
    Warn(kTool, o.File, "not a driver log: no line begins with a date, a time and a label");
    return kExitError;
  }
  if (reader.Foreign() != 0) {
    Warn(kTool, o.File, "warning: " + std::to_string(reader.Foreign()) + " lines are not log lines and were skipped");
    return kExitPartial;
  }
  return kExitOk;
}

// Polls the follower and sleeps 200 ms between polls unless it reports being behind, in which case
// it polls again at once. A refusal ends with the error code. After a signal, pending events and
// the summary are printed and the result is kExitOk, with foreign lines not reported.
int Follow(const Options& o, Reader& reader) {
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  LogFollower follower(o.File);
  while (!g_stop) {
    for (const std::string& line : follower.Poll()) reader.Line(line);
    if (!follower.Refused().empty()) {
      Warn(kTool, o.File, follower.Refused());
      return kExitError;
    }
    // Flushes so that output piped to another program appears without waiting for the stdio
    // buffer.
    std::fflush(stdout);
    if (!follower.Behind()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  reader.Finish();
  if (o.Summary) reader.Summary();
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  CLI::App app{"Reads a driver log (written with $DIAGS) back as the traffic on the line.\n"
               "Exit status: 0 read, 1 unreadable or no log, 2 usage, 3 read in part (lines that are no log lines).",
               kTool};
  SetUpApp(app);
  app.add_option("FILE", opt.File, "the log file")->required();
  app.add_option("--par", opt.Par, "the driver's parameter file: station names, request items, decoded values");
  app.add_option("--station", opt.Stations, "only this station address (may be repeated)");
  app.add_option("--since", opt.Since, "events from this time on (2026-12-10T13:00:00)");
  app.add_option("--until", opt.Until, "events up to this time");
  app.add_flag("--json", opt.Json, "JSON lines instead of text");
  app.add_flag("--summary", opt.Summary, "per station: requests, answers, time-outs, answer times");
  app.add_flag("--follow", opt.Follow, "keep reading the log as the driver writes it (until Ctrl-C)");
  // A non-negative code means the program ends now, as for help or a usage error.
  if (const int code = Parse(app, argc, argv); code >= 0) return code;
  // Parses both time options in the same way. Either one that does not parse ends with the usage
  // code before any file is opened.
  for (const auto& [text, target] : {std::pair{&opt.Since, &opt.From}, std::pair{&opt.Until, &opt.To}}) {
    if (text->empty()) continue;
    *target = ParseUserTime(*text);
    if (!*target) {
      Warn(kTool, "", "not a time: " + *text + " (use 2026-12-10T13:00:00)");
      return kExitUsage;
    }
  }
  // Without --par no station data is loaded, and the reader gets a null pointer.
  std::unique_ptr<LogStations> stations;
  if (!opt.Par.empty()) {
    std::string error;
    stations = LogStations::Load(opt.Par, error);
    if (!stations) {
      Warn(kTool, opt.Par, error);
      return kExitError;
    }
  }
  Reader reader(opt, stations.get());
  if (opt.Follow) return Follow(opt, reader);
  const int exit = ReadWhole(opt, reader);
  // The summary is printed for a full or partial read but not after an error.
  if (opt.Summary && exit != kExitError) reader.Summary();
  return exit;
}
