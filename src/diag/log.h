#pragma once
// The optional text log: one time-stamped line per call, Windows-1250, CR LF.
//
// Lines look like "7.12.2026 3:04:05 PARfile ITEM : BAUD", cut to 255
// characters. The file is opened and closed for every line, so it can be read
// and removed while the driver runs. Nothing is written until the parameter
// file switches logging on.
//
// The file has a bound: a line that would take it past the bound first moves
// the whole file to the older file beside it (OlderLogName, replacing the
// one before), and the new file begins with a line that says so. The two
// files together never take much more than twice the bound. A line is
// written whole or not at all: one that the disk cuts short is taken back.

#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "diag/sync.h"

namespace qz {

// The bound of one log file when the environment does not set another.
inline constexpr std::uint64_t kDefaultLogMaxMb = 100;
inline constexpr std::uint64_t kLogMegabyte = 1024 * 1024;
// The least bound: a file always takes a few whole lines.
inline constexpr std::uint64_t kLeastLogMaxBytes = 4096;
// The environment variable that sets the bound in whole megabytes.
inline constexpr const char* kLogMaxMbVariable = "QZ_LOG_MAX_MB";

// The bound in bytes that a QZ_LOG_MAX_MB value asks for: whole megabytes,
// digits only, at most 1048576 (1 TB); "0" leaves the log without a bound.
// Anything else (none, empty, a sign, a fraction, letters, too big) keeps
// the default.
std::uint64_t LogMaxBytesFromText(const char* text);
// The same for the variable as the environment has it now.
std::uint64_t LogMaxBytesFromEnvironment();

// The older file of a log: ".old" before the extension, or appended to a
// name without one (QZDRK485_A.LOG -> QZDRK485_A.old.LOG, log -> log.old).
std::string OlderLogName(std::string_view fileName);

// Where a component that is given its log writes its lines (label, text).
using LogSink = std::function<void(std::string_view label, std::string_view text)>;

// The log of one driver instance. The host's thread and the communication
// thread write to it; their lines are written one after the other and none
// is dropped.
class Log {
 public:
  using Clock = std::function<std::time_t()>;

  // Time stamps from the system clock (or clock); the bound from the
  // environment as it is when the log is made.
  Log();
  explicit Log(Clock clock);
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  // Off and no file named: the state before a parameter file is read.
  void Reset();

  // Switches logging on; the default file is QZDRK485_<driverName>.LOG in
  // the driver's root folder, used unless a file has been named.
  void Enable(std::string_view driverName);

  // The file the parameter file names (as written there).
  void SetFileName(std::string_view name);

  bool Enabled() const;
  std::string FileName() const;

  // The bound of one file in bytes; 0: none. A smaller bound than
  // kLeastLogMaxBytes reads as that.
  void SetMaxBytes(std::uint64_t bytes);
  std::uint64_t MaxBytes() const;

  void Line(std::string_view label, std::string_view text);

  // The label line, then the data 16 bytes a line as "Hex Dump" lines of
  // two hex digits and a blank per byte.
  void HexDump(std::string_view label, std::string_view data);

  // A sink that writes to this log.
  LogSink Sink();

 private:
  mutable Mutex lock_;
  Clock clock_;
  bool enabled_ = false;
  std::string fileName_;
  std::uint64_t maxBytes_ = 0;
};

// HexDump's lines handed to a sink.
void HexDump(const LogSink& sink, std::string_view label, std::string_view data);

// The log's date-time text of a local time: "7.12.2026 3:04:05".
std::string LogDateTimeText(std::time_t when);

// A whole log line (without its line end), cut to 255 characters.
std::string FormatLogLine(std::string_view dateTime, std::string_view label, std::string_view text);

}  // namespace qz
