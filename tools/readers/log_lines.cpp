/*
 * Parses the driver's log lines into time, label and text, and cuts a byte stream into lines.
 * ParseLogLine takes the first two blank-separated fields through ParseDate and then ParseClock,
 * which fill one CivilTime between them. It then splits the remainder at " : ". LineSplitter keeps
 * an unfinished line in pending_ across Feed calls and queues finished lines for Take. TakeRest
 * hands over the unfinished tail once no more input will come.
 */
#include "log_lines.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace qz::readers {

namespace {

// Each format ends in %c, so sscanf returns 3 only when nothing follows the date: "2026-12-10x"
// gives 4 and fails. For "10.12.2026" the first format stops at the '.' and returns 1, so the
// second format reads it.
std::optional<CivilTime> ParseDate(const std::string& s) {
  CivilTime t;
  char tail = 0;
  if (std::sscanf(s.c_str(), "%4d-%2d-%2d%c", &t.Year, &t.Month, &t.Day, &tail) == 3 ||
      std::sscanf(s.c_str(), "%2d.%2d.%4d%c", &t.Day, &t.Month, &t.Year, &tail) == 3 ||
      std::sscanf(s.c_str(), "%2d/%2d/%4d%c", &t.Day, &t.Month, &t.Year, &tail) == 3) {
    if (t.Year >= 1900 && t.Month >= 1 && t.Month <= 12 && t.Day >= 1 && t.Day <= 31) return t;
  }
  return std::nullopt;
}

// Fills only the clock fields of t, keeping the date ParseDate already put there. The trailing %c
// rejects extra characters in the same way.
bool ParseClock(const std::string& s, CivilTime& t) {
  char tail = 0;
  return std::sscanf(s.c_str(), "%2d:%2d:%2d%c", &t.Hour, &t.Minute, &t.Second, &tail) == 3 && t.Hour >= 0 &&
         t.Hour < 24 && t.Minute >= 0 && t.Minute < 60 && t.Second >= 0 && t.Second < 60;
}

}  // namespace

std::optional<LogLine> ParseLogLine(std::string_view line, std::size_t number) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::size_t dateEnd = line.find(' ');
  // The date field may hold at most 10 characters, as in "2026-12-10". A line without a blank is
  // rejected here.
  if (dateEnd == std::string_view::npos || dateEnd > 10) return std::nullopt;
  const std::size_t timeEnd = line.find(' ', dateEnd + 1);
  // The clock field between the two blanks may hold at most 8 characters, as in "13:56:55".
  if (timeEnd == std::string_view::npos || timeEnd - dateEnd > 9) return std::nullopt;
  auto date = ParseDate(std::string(line.substr(0, dateEnd)));
  if (!date || !ParseClock(std::string(line.substr(dateEnd + 1, timeEnd - dateEnd - 1)), *date)) return std::nullopt;
  const std::string_view rest = line.substr(timeEnd + 1);
  // The label's separator; an empty text leaves the line ending in " :".
  std::size_t sep = rest.find(" : ");
  // When sep is npos this sum is never used: the branch below replaces it, or the line is
  // rejected.
  std::size_t textStart = sep + 3;
  // Example: rest "LABEL :" has no " : ", so sep becomes 5 and textStart becomes 7, the size,
  // which leaves Text empty.
  if (sep == std::string_view::npos && rest.ends_with(" :")) {
    sep = rest.size() - 2;
    textStart = rest.size();
  }
  if (sep == std::string_view::npos) return std::nullopt;
  LogLine out;
  out.Number = number;
  out.Time = *date;
  out.Seconds = SecondsSince2000(*date);
  out.Label = std::string(rest.substr(0, sep));
  out.Text = std::string(rest.substr(textStart));
  return out;
}

void LineSplitter::Feed(std::string_view bytes) {
  while (!bytes.empty()) {
    // pending_ is always shorter than kMaxPendingLine here, because it is flushed once it reaches
    // that size. The LF is searched for only within the bytes that still fit.
    const std::size_t room = kMaxPendingLine - pending_.size();
    const std::size_t end = bytes.substr(0, room).find('\n');
    if (end == std::string_view::npos) {
      const std::size_t take = std::min(room, bytes.size());
      pending_.append(bytes.substr(0, take));
      bytes.remove_prefix(take);
      // Example: with 65530 bytes pending and no LF in the next 6, the 6 bytes are taken and the
      // full 65536 bytes go out as one line piece, without CR removal.
      if (pending_.size() == kMaxPendingLine) lines_.push_back(std::exchange(pending_, {}));
      continue;
    }
    pending_.append(bytes.substr(0, end));
    bytes.remove_prefix(end + 1);
    // A CR that arrived at the end of an earlier Feed is still in pending_, so a CR LF pair split
    // across calls is dropped here as well.
    if (!pending_.empty() && pending_.back() == '\r') pending_.pop_back();
    lines_.push_back(std::exchange(pending_, {}));
  }
}

std::vector<std::string> LineSplitter::Take() { return std::exchange(lines_, {}); }

std::optional<std::string> LineSplitter::TakeRest() {
  if (pending_.empty()) return std::nullopt;
  std::string rest = std::move(pending_);
  // The moved-from string is cleared so that it is certainly empty for the next line.
  pending_.clear();
  if (!rest.empty() && rest.back() == '\r') rest.pop_back();
  return rest;
}

}  // namespace qz::readers
