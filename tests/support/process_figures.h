#pragma once
// What a process holds at one moment: its threads, its handles (on POSIX
// its open descriptors) and its memory, to tell whether loading and
// unloading the driver again and again leaves something behind. Shared by
// the reload test and the Windows test host (tests/wine).

#include <cstdint>
#include <string>

namespace qz::test {

struct ProcessFigures {
  long Threads = -1;
  long Handles = -1;           // GetProcessHandleCount; POSIX: /proc/self/fd entries
  std::int64_t PrivateKb = -1;  // private bytes; POSIX: none (-1)
  std::int64_t WorkingSetKb = -1;  // working set; POSIX: resident set
  // Windows: the lowest free thread-local slot (TlsAlloc hands out the
  // lowest), so it rises by one with every slot left allocated; POSIX: none.
  long FreeTlsSlot = -1;
};

ProcessFigures MeasureProcess();

// "threads T, handles H, private P kB, working set W kB, free TLS slot S";
// POSIX: "threads T, descriptors D, resident R kB".
std::string Describe(const ProcessFigures& f);

}  // namespace qz::test
