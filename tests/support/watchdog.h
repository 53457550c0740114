#pragma once
// Work that hangs when the code under test regresses (an open that waits for
// a FIFO's writer, a read of /dev/zero that never ends) runs in a child
// process that is killed when it has not ended within a generous bound, so
// that the test fails instead of blocking the whole run.

#include <functional>
#include <string>
#include <vector>

namespace qz::test {

inline constexpr int kChildBoundSeconds = 120;

struct ChildOutcome {
  bool Ended = false;  // ended by itself within the bound
  int Exit = -1;       // its exit status; -1 when killed by a signal
  std::string Out;     // a program's stdout, or what the work returned
  std::string Err;     // a program's stderr
  long MaxRssKb = 0;   // the child's peak resident memory
};

// Runs the program (argv[0] is its path) with stdin closed.
ChildOutcome RunProgram(const std::vector<std::string>& argv, int boundSeconds = kChildBoundSeconds);

// Runs work in a forked copy of this process; Out is what it returned.
ChildOutcome RunInChild(const std::function<std::string()>& work, int boundSeconds = kChildBoundSeconds);

}  // namespace qz::test
