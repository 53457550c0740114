#include "support/process_figures.h"

#include <cstdio>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which they need.
#include <psapi.h>
#include <tlhelp32.h>
#else
#include <dirent.h>

#include <fstream>
#endif

namespace qz::test {

namespace {

#ifdef _WIN32

long CountThreads() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  const DWORD self = GetCurrentProcessId();
  long count = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == self) ++count;
    entry.dwSize = sizeof entry;
  }
  CloseHandle(snapshot);
  return count;
}

// Wine answers GetProcessHandleCount with 0: there the handles are counted
// one by one. Handle values are multiples of 4 from 4 on and are handed out
// lowest first, so the first free stretch this long ends the table.
long ProbeHandles() {
  constexpr ULONG_PTR kFreeStretch = 4096;
  long count = 0;
  ULONG_PTR lastUsed = 0;
  for (ULONG_PTR value = 4; value - lastUsed <= kFreeStretch * 4; value += 4) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
      ++count;
      lastUsed = value;
    }
  }
  return count;
}

long CountHandles() {
  DWORD handles = 0;
  if (!GetProcessHandleCount(GetCurrentProcess(), &handles)) return -1;
  return handles > 0 ? static_cast<long>(handles) : ProbeHandles();
}

long LowestFreeTlsSlot() {
  const DWORD slot = TlsAlloc();
  if (slot == TLS_OUT_OF_INDEXES) return -1;
  TlsFree(slot);
  return static_cast<long>(slot);
}

// Private bytes; Wine leaves PrivateUsage 0 but fills the page-file figure,
// which is the same commit charge on Windows.
std::int64_t PrivateBytes(const PROCESS_MEMORY_COUNTERS_EX& memory) {
  return static_cast<std::int64_t>(memory.PrivateUsage > 0 ? memory.PrivateUsage : memory.PagefileUsage);
}

#else

// The entries of a folder of /proc, without "." and "..".
long CountEntries(const char* folder) {
  DIR* dir = opendir(folder);
  if (!dir) return -1;
  long count = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count;
}

std::int64_t ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    long long kb = 0;
    if (std::sscanf(line.c_str(), "VmRSS: %lld kB", &kb) == 1) return kb;
  }
  return -1;
}

#endif

}  // namespace

ProcessFigures MeasureProcess() {
  ProcessFigures f;
#ifdef _WIN32
  f.Threads = CountThreads();
  f.Handles = CountHandles();
  PROCESS_MEMORY_COUNTERS_EX memory{};
  memory.cb = sizeof memory;
  if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory)) {
    f.PrivateKb = PrivateBytes(memory) / 1024;
    f.WorkingSetKb = static_cast<std::int64_t>(memory.WorkingSetSize / 1024);
  }
  f.FreeTlsSlot = LowestFreeTlsSlot();
#else
  f.Threads = CountEntries("/proc/self/task");
  const long descriptors = CountEntries("/proc/self/fd");
  f.Handles = descriptors > 0 ? descriptors - 1 : -1;  // without the listing's own
  f.WorkingSetKb = ResidentKb();
#endif
  return f;
}

std::string Describe(const ProcessFigures& f) {
  char text[200];
#ifdef _WIN32
  std::snprintf(text, sizeof text, "threads %ld, handles %ld, private %lld kB, working set %lld kB, free TLS slot %ld",
                f.Threads, f.Handles, static_cast<long long>(f.PrivateKb), static_cast<long long>(f.WorkingSetKb),
                f.FreeTlsSlot);
#else
  std::snprintf(text, sizeof text, "threads %ld, descriptors %ld, resident %lld kB", f.Threads, f.Handles,
                static_cast<long long>(f.WorkingSetKb));
#endif
  return text;
}

}  // namespace qz::test
