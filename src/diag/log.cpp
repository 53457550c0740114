#include "diag/log.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "diag/log_file.h"
#include "diag/paths.h"
#include "diag/sync.h"
#include "diag/system_error.h"
#include "diag/texts.h"

namespace qz {

namespace {

constexpr std::size_t kMaxLogLine = 255;

std::tm LocalTime(std::time_t when) {
  std::tm out{};
#ifdef _WIN32
  localtime_s(&out, &when);
#else
  localtime_r(&when, &out);
#endif
  return out;
}

constexpr std::uint64_t kLargestLogMaxMb = 1024 * 1024;

std::string_view BaseName(std::string_view path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// Instances that name the same file share it: one of them at a time writes,
// so that a move to the older file never meets another's line.
// At namespace scope, not a function's static: a guarded static belongs to
// the runtime's thread layer, which a DLL cannot give back when unloaded.
Mutex gFileLock;

Mutex& FileLock() { return gFileLock; }

// Writes bytes with one write; when the disk takes only part of them the
// file is cut back to its former size, so no cut line stays behind.
void WriteWhole(std::FILE* file, std::int64_t sizeBefore, const std::string& bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size()) return;
  if (sizeBefore >= 0) log_file::TruncateTo(file, sizeBefore);
}

// Moves the full file to the older one and tells what the new file starts
// with. When it cannot be moved and is still full, it is emptied instead:
// the bound holds, and the first line says why the earlier lines are gone.
// A file that another writer has moved meanwhile is simply written on.
std::string StartNewFile(const std::string& path, std::string_view dateTime, std::size_t lineSize,
                         std::uint64_t maxBytes) {
  const std::string older = OlderLogName(path);
  const std::int32_t code = log_file::MoveOver(path, older);
  if (code == 0) {
    return FormatLogLine(dateTime, text::kLogFileLabel, std::string(text::kLogContinues) + std::string(BaseName(older))) +
           "\r\n";
  }
  if (std::FILE* file = log_file::OpenForAppend(path)) {
    const std::int64_t size = log_file::SizeOf(file);
    std::fclose(file);
    if (size >= 0 && static_cast<std::uint64_t>(size) + lineSize <= maxBytes) return {};
  }
  if (std::FILE* file = std::fopen(path.c_str(), "wb")) std::fclose(file);
  const std::string why = std::string(text::kLogStartedAgain) + std::string(BaseName(older)) + ": " + SystemErrorText(code);
  return FormatLogLine(dateTime, text::kLogFileLabel, why) + "\r\n";
}

void AppendLine(const std::string& path, std::string_view dateTime, const std::string& line, std::uint64_t maxBytes) {
  std::lock_guard guard(FileLock());
  std::FILE* file = log_file::OpenForAppend(path);
  if (!file) return;  // a log that cannot be written is not the caller's problem
  std::int64_t size = log_file::SizeOf(file);
  std::string bytes = line;
  if (maxBytes > 0 && size > 0 && static_cast<std::uint64_t>(size) + line.size() > maxBytes) {
    std::fclose(file);
    bytes = StartNewFile(path, dateTime, line.size(), maxBytes) + line;
    file = log_file::OpenForAppend(path);
    if (!file) return;
    size = log_file::SizeOf(file);
  }
  WriteWhole(file, size, bytes);
  std::fclose(file);
}

}  // namespace

std::uint64_t LogMaxBytesFromText(const char* text) {
  const std::uint64_t fallback = kDefaultLogMaxMb * kLogMegabyte;
  if (!text || !*text) return fallback;
  std::uint64_t mb = 0;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return fallback;
    mb = mb * 10 + static_cast<std::uint64_t>(*c - '0');
    if (mb > kLargestLogMaxMb) return fallback;
  }
  return mb * kLogMegabyte;
}

std::uint64_t LogMaxBytesFromEnvironment() { return LogMaxBytesFromText(std::getenv(kLogMaxMbVariable)); }

std::string OlderLogName(std::string_view fileName) {
  const std::string_view base = BaseName(fileName);
  const std::size_t dot = base.find_last_of('.');
  std::string older(fileName);
  if (dot == std::string_view::npos || dot == 0) return older.append(".old");
  return older.insert(fileName.size() - base.size() + dot, ".old");
}

std::string LogDateTimeText(std::time_t when) {
  const std::tm t = LocalTime(when);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d.%d.%d %d:%02d:%02d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900,
                t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

std::string FormatLogLine(std::string_view dateTime, std::string_view label, std::string_view text) {
  std::string line;
  line.reserve(dateTime.size() + label.size() + text.size() + 4);
  line.append(dateTime).append(" ").append(label).append(" : ").append(text);
  if (line.size() > kMaxLogLine) line.resize(kMaxLogLine);
  return line;
}

Log::Log() : Log([] { return std::time(nullptr); }) {}

Log::Log(Clock clock) : clock_(std::move(clock)) { SetMaxBytes(LogMaxBytesFromEnvironment()); }

void Log::Reset() {
  std::lock_guard guard(lock_);
  enabled_ = false;
  fileName_.clear();
}

void Log::Enable(std::string_view driverName) {
  std::lock_guard guard(lock_);
  if (enabled_) return;
  enabled_ = true;
  if (!fileName_.empty()) return;
  fileName_ = RootFolder();
  fileName_.append(text::kLogDefaultPrefix).append(driverName).append(text::kLogDefaultSuffix);
}

void Log::SetFileName(std::string_view name) {
  std::lock_guard guard(lock_);
  fileName_ = name;
}

bool Log::Enabled() const {
  std::lock_guard guard(lock_);
  return enabled_;
}

std::string Log::FileName() const {
  std::lock_guard guard(lock_);
  return fileName_;
}

void Log::SetMaxBytes(std::uint64_t bytes) {
  std::lock_guard guard(lock_);
  maxBytes_ = bytes == 0 ? 0 : std::max(bytes, kLeastLogMaxBytes);
}

std::uint64_t Log::MaxBytes() const {
  std::lock_guard guard(lock_);
  return maxBytes_;
}

void Log::Line(std::string_view label, std::string_view text) {
  std::lock_guard guard(lock_);
  if (!enabled_ || fileName_.empty()) return;
  const std::string dateTime = LogDateTimeText(clock_());
  AppendLine(HostPath(fileName_), dateTime, FormatLogLine(dateTime, label, text) + "\r\n", maxBytes_);
}

void Log::HexDump(std::string_view label, std::string_view data) {
  if (!Enabled()) return;
  qz::HexDump(Sink(), label, data);
}

LogSink Log::Sink() {
  return [this](std::string_view label, std::string_view text) { Line(label, text); };
}

void HexDump(const LogSink& sink, std::string_view label, std::string_view data) {
  if (!sink) return;
  static constexpr char kDigits[] = "0123456789ABCDEF";
  sink(label, "");
  for (std::size_t pos = 0; pos < data.size(); pos += 16) {
    std::string hex;
    for (char c : data.substr(pos, 16)) {
      const auto b = static_cast<unsigned char>(c);
      hex += kDigits[b >> 4];
      hex += kDigits[b & 15];
      hex += ' ';
    }
    sink(text::kLogHexDump, hex);
  }
}

}  // namespace qz
