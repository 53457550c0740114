/*
 * Checks a parameter file by loading its bytes into a fresh driver state with the driver's own
 * parameter reader. The load runs as a dry run with a LoadTrace observing it, so each finding can
 * be tied to a line. Warnings come from encoding checks and strict checks, then an early end of
 * the stations and channel conflicts, which are found only for a loaded file. They are then sorted
 * by line. CheckFile reads the bytes first and, when they cannot be read, returns an outcome
 * carrying the open error and the reason.
 */
#include "check.h"

#include <algorithm>

#include "diag/cp1250.h"
#include "diag/texts.h"
#include "encoding_check.h"
#include "load_trace.h"
#include "strict_checks.h"

namespace qz::tool {

namespace {

// Both successful and failed outcomes carry a state built here, initialised and named QZPAR with
// the file's name.
std::unique_ptr<DriverState> FreshState(const std::string& file) {
  auto state = std::make_unique<DriverState>();
  InitDriverState(*state);
  state->Config.DriverName = "QZPAR";
  state->Config.ParFileName = file;
  return state;
}

// A successful load that ended its stations early: the failing group.
void StationsEnd(const CheckOutcome& o, const LoadTrace& trace, std::vector<Finding>& out) {
  // Empty StationsEnd text means the stations were read to their end.
  if (o.Report.StationsEnd.empty()) return;
  const int line = ErrorLine(o.Report.StationsEnd, trace, o.Report.StationsEndLine);
  out.push_back({line, "stations-end",
                 Cp1250ToUtf8(o.Report.StationsEnd) + " - the stations end here; station " +
                     std::to_string(o.State->Config.StationCount) +
                     " is counted with what was read so far and later groups are not read"});
}

void Conflicts(const CheckOutcome& o, std::vector<Finding>& out) {
  for (const ChannelConflict& c : o.Conflicts) {
    // The range is inclusive, so channels 100..102 count 3 and print "100-102". A single channel
    // prints alone.
    const int count = c.LastChannel - c.FirstChannel + 1;
    const std::string range = count == 1 ? std::to_string(c.FirstChannel)
                                         : std::to_string(c.FirstChannel) + "-" + std::to_string(c.LastChannel);
    auto claim = [&](const ChannelClaim& x) {
      std::string s = "station " + std::to_string(x.Station) + " " + x.What;
      // Item numbers appear only for claims covering several items. FirstItem 5 over 3 channels
      // prints "5-7".
      if (x.Count > 1) {
        s.append(" ").append(std::to_string(x.FirstItem));
        if (count > 1) s.append("-").append(std::to_string(x.FirstItem + count - 1));
      }
      return s;
    };
    out.push_back({0, "dead-channel",
                   "channel" + std::string(count > 1 ? "s " : " ") + range + ": " + claim(c.Loser) +
                       " never reach the host: " + claim(c.Winner) + " claims them first"});
  }
}

}  // namespace

CheckOutcome CheckText(const std::string& file, std::string_view bytes) {
  CheckOutcome o;
  o.File = file;
  o.State = FreshState(file);
  LoadTrace trace;
  o.Report.DryRun = true;  // checking writes no log
  o.Report.Observer = &trace;
  o.Loaded = LoadParameterText(o.State->Config, o.State->Log, nullptr, bytes, &o.Report);
  o.Report.Observer = nullptr;

  // Encoding findings go first, so where lines are equal they stay ahead of strict findings after
  // the stable sort.
  std::vector<Finding> warnings = EncodingFindings(bytes);
  std::vector<Finding> strict = StrictFindings(*o.State, trace);
  if (!o.Loaded) {
    o.ErrorCp1250 = o.State->Config.ParseErrorText.str();
    o.ErrorLine = ErrorLine(o.ErrorCp1250, trace, o.Report.Line);
    // The error itself names the rejected value.
    BadKeyword bad;
    // When the error names the rejected keyword, a strict bad-value finding on the error's line
    // would only repeat it and is dropped.
    if (ParseBadKeyword(o.ErrorCp1250, bad)) {
      std::erase_if(strict, [&](const Finding& f) { return f.Kind == "bad-value" && f.Line == o.ErrorLine; });
    }
  } else {
    o.Conflicts = FindConflicts(ClaimsOf(*o.State));
  }
  warnings.insert(warnings.end(), strict.begin(), strict.end());
  StationsEnd(o, trace, warnings);
  Conflicts(o, warnings);
  // Line order; findings without a line last.
  std::stable_sort(warnings.begin(), warnings.end(), [](const Finding& a, const Finding& b) {
    const int la = a.Line == 0 ? INT32_MAX : a.Line;
    const int lb = b.Line == 0 ? INT32_MAX : b.Line;
    return la < lb;
  });
  o.Warnings = std::move(warnings);
  return o;
}

// On a read failure Loaded stays false, ErrorLine is 0 and there are no warnings.
CheckOutcome CheckFile(const std::string& file) {
  const ParFileBytes read = ReadParFileBytes(file);
  if (!read.Ok()) {
    CheckOutcome o;
    o.File = file;
    o.State = FreshState(file);
    o.ErrorCp1250 = std::string(text::kParFileOpenError) + Utf8ToCp1250(file);
    o.ReasonCp1250 = ParFileRefusalText(read);
    return o;
  }
  return CheckText(file, read.File.Bytes);
}

}  // namespace qz::tool
