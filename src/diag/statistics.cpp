/*
 * Formats the status window's statistics lines from LineFigures and the process's memory use, and
 * sets them in the window model in one call. AddToMemo sends an event line to both the event list
 * and the log.
 */
#include "diag/statistics.h"

#include <cstdio>
#include <string>

#include "diag/log.h"
#include "diag/texts.h"
#include "diag/window_model.h"

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <unistd.h>
#endif

namespace qz {

namespace {

// Each format receives three doubles, and a format with two conversions ignores the third. Text
// longer than 255 bytes is cut by snprintf.
std::string Format(std::string_view format, double a, double b, double c = 0) {
  const std::string fmt(format);
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt.c_str(), a, b, c);
  return buf;
}

}  // namespace

std::string GroupedThousands(unsigned long long value) {
  const std::string digits = std::to_string(value);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A blank precedes each digit whose count of remaining digits is a multiple of three, so
    // 1234567 gives 1 234 567.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ' ';
    out += digits[i];
  }
  return out;
}

std::size_t ProcessMemoryBytes() {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS counters{};
  if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return counters.WorkingSetSize;
  return 0;
#else
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long long pages = 0;
  unsigned long long resident = 0;
  const int n = std::fscanf(f, "%llu %llu", &pages, &resident);
  std::fclose(f);
  if (n != 2) return 0;
  // The second field of statm is resident pages, and multiplying by the page size gives bytes:
  // 2500 pages of 4096 bytes is 10 240 000.
  return static_cast<std::size_t>(resident * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE)));
#endif
}

void ShowStatistics(const LineFigures& figures, WindowModel* window) {
  if (!window) return;
  StatisticsLines lines;
  lines.Idle = Format(text::kLabelIdleFormat, figures.CycleMs, figures.MaxCycleMs, figures.AverageCycleMs);
  lines.Transmit = Format(text::kLabelTransmitFormat, figures.ReadQueued, figures.WriteQueued);
  lines.Packet = Format(text::kLabelPacketFormat, figures.Sent, figures.Received, figures.Errors);
  lines.Mem = std::string(text::kLabelMemPrefix) + GroupedThousands(ProcessMemoryBytes() / 1024) +
              std::string(text::kLabelMemSuffix);
  window->SetStatistics(lines);
}

void AddToMemo(std::string_view eventText, Log& log, WindowModel* window) {
  AddEvent(window, eventText);
  log.Line(text::kLogAddToMemo, eventText);
}

}  // namespace qz
