/*
 * Runs a program, or a function in a forked copy of this process, as a child under a time bound.
 * RunProgram sends the child's stdout and stderr into two close-on-exec pipes and its stdin from
 * /dev/null; RunInChild sends the function's returned string back through one pipe. Collect drains
 * the pipes to end of file, kills the child with SIGKILL once the bound runs out, and reaps it for
 * its exit status and peak resident memory. A failed pipe or fork yields a default ChildOutcome.
 */
#include "support/watchdog.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace qz::test {

namespace {

struct Pipe {
  int Read = -1, Write = -1;
  bool Open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    Read = fds[0];
    Write = fds[1];
    return true;
  }
};

void WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// Reads both pipes to their ends, kills the child at the deadline, and
// collects its status and peak memory.
ChildOutcome Collect(pid_t pid, int out, int err, int boundSeconds) {
  ChildOutcome r;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(boundSeconds);
  bool killed = false;
  std::string* sinks[2] = {&r.Out, &r.Err};
  // An err of -1, as RunInChild passes, starts that slot closed; poll ignores negative
  // descriptors.
  int fds[2] = {out, err};
  while (fds[0] >= 0 || fds[1] >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ::kill(pid, SIGKILL);
      killed = true;
      break;
    }
    pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
    // A poll error or timeout just loops again; the next pass sees the deadline gone and kills the
    // child.
    if (::poll(p, 2, static_cast<int>(left.count())) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i] < 0 || p[i].revents == 0) continue;
      char buf[65536];
      const ssize_t n = ::read(fds[i], buf, sizeof buf);
      // A read of zero (the writer closed) or an error closes that pipe and drops it from the
      // loop.
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i]);
        fds[i] = -1;
      }
    }
  }
  for (int fd : fds) {
    if (fd >= 0) ::close(fd);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  // Ended is false only when the deadline killed the child; Exit is -1 when a signal ended it.
  r.Ended = !killed;
  r.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.MaxRssKb = usage.ru_maxrss;
  return r;
}

}  // namespace

ChildOutcome RunProgram(const std::vector<std::string>& argv, int boundSeconds) {
  Pipe out, err;
  if (!out.Open() || !err.Open()) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out.Write, 1);
    ::dup2(err.Write, 2);
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(out.Write);
  ::close(err.Write);
  // The parent's write ends are already closed, so end of file arrives once the child's copies
  // close; a failed fork still needs the read ends closed.
  if (pid < 0) {
    ::close(out.Read);
    ::close(err.Read);
    return {};
  }
  return Collect(pid, out.Read, err.Read, boundSeconds);
}

ChildOutcome RunInChild(const std::function<std::string()>& work, int boundSeconds) {
  Pipe out;
  if (!out.Open()) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out.Read);
    WriteAll(out.Write, work());
    ::_exit(0);  // no destructors or test-runner exit of the copy
  }
  ::close(out.Write);
  if (pid < 0) {
    ::close(out.Read);
    return {};
  }
  return Collect(pid, out.Read, -1, boundSeconds);
}

}  // namespace qz::test
