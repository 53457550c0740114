// The I/O layer on real pseudo-terminals: the server on a device the test
// owns, and the qz-sim program started as a child the way integration tests
// and the demo start it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "server.h"
#include "sim_fixture.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"

namespace qz::sim::test {
namespace {

using Clock = std::chrono::steady_clock;

// The server plays the stations on the slave; the test is the control centre
// on the master.
class ServerOnPty : public ::testing::Test {
 protected:
  // Opens the pty slave as the line at 9600 Bd, builds a Responder for the two stations with the
  // given turnaround, and runs the server loop on its own thread; the master end stays with the
  // test. Pace selects whether bytes leave spaced at line speed. Call it once per test, before the
  // first Send.
  void Start(bool pace, int turnaroundMs, ServerOptions so = {}) {
    ASSERT_TRUE(pty_.ok());
    std::string error;
    ASSERT_TRUE(OpenDevice(pty_.SlaveName(), 9600, 8, 0, 1, line_, error)) << error;
    ResponderOptions ro;
    ro.TurnaroundMs = turnaroundMs;
    responder_ = std::make_unique<Responder>(TwoStations(), ro);
    so.Pace = pace;
    server_ = std::make_unique<Server>(*responder_, line_.Fd, so);
    ASSERT_TRUE(server_->Open(error)) << error;
    // Run blocks until Stop, so it needs its own thread; the lambda captures this, which stays
    // valid because TearDown joins before the fixture is destroyed.
    thread_ = std::thread([this] { server_->Run(); });
  }
  // Stop must come first or join would wait forever. The server is reset before the line is closed
  // because it was built on line_.Fd, and it goes before responder_, which it holds by reference.
  void TearDown() override {
    if (server_) server_->Stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
    CloseLine(line_);
  }

  // A per-test temporary directory; the fixtures below put the control socket in it.
  qz::testing::TempDir dir_;
  qz::test::PtyPair pty_;
  LineEndpoint line_;
  std::unique_ptr<Responder> responder_;
  std::unique_ptr<Server> server_;
  std::thread thread_;
};

TEST_F(ServerOnPty, AnswersRequestsAndTakesCommands) {
  Start(false, 0);
  pty_.Send(Request(5, "42 03"));
  const std::string good = Answer(5, "42 03 00 00");
  // Comparing hex texts makes a mismatch print readable bytes instead of raw control characters.
  EXPECT_EQ(HexOf(pty_.Receive(good.size())), HexOf(good));
  // Posted commands are applied to the next answer: the set changes its data, and the once-only
  // garbage fault puts two stray bytes ahead of it.
  server_->Post("set 5 bi 9 1");
  server_->Post("fault 5 garbage 2 once");
  // Commands posted before a request apply to its answer.
  pty_.Send(Request(5, "42 03"));
  const std::string expected = "\x55\xAA" + Answer(5, "42 03 00 01");
  EXPECT_EQ(HexOf(pty_.Receive(expected.size())), HexOf(expected));
}

TEST_F(ServerOnPty, BytesLeaveAtTheLinesPace) {
  Start(true, 20);
  // 34 bytes of counters: at 9600 Bd and 10 bits each the frame needs about
  // 43 ms on the line, after 20 ms of turnaround.
  std::string zeros;
  // Thirty-two zero counter bytes follow the "43 03" echo in the answer body.
  for (int i = 0; i < 32; ++i) zeros += " 00";
  const std::string expected = Answer(5, "43 03" + zeros);
  const auto start = Clock::now();
  pty_.Send(Request(5, "43 03"));
  EXPECT_EQ(HexOf(pty_.Receive(expected.size())), HexOf(expected));
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  // The lower bound is the 20 ms turnaround plus (size-1) bytes at 10 bits each at 9600 Bd, in
  // whole milliseconds. One byte and the integer division keep it under the true time, so
  // scheduling delays can only add to the measured time.
  EXPECT_GE(ms, 20 + static_cast<long>(expected.size() - 1) * 10 * 1000 / 9600);
}

TEST(AcceptMustWait, OnlyWhileNoDescriptorOrMemoryIsFree) {
  const struct {
    const char* name;
    int error;
    bool waits;
  } cases[] = {
      {"EMFILE", EMFILE, true},   {"ENFILE", ENFILE, true},         {"ENOBUFS", ENOBUFS, true},
      {"ENOMEM", ENOMEM, true},   {"EAGAIN", EAGAIN, false},        {"EINTR", EINTR, false},
      {"EPROTO", EPROTO, false},  {"ECONNABORTED", ECONNABORTED, false},
  };
  // Only exhaustion of descriptors, buffers or memory asks the server to wait; interruption,
  // would-block and errors of a single connection do not.
  for (const auto& c : cases) EXPECT_EQ(AcceptMustWait(c.error), c.waits) << c.name;
}

struct AcceptCase {
  const char* name;
  int error;
};

// The control socket's accept fails as when the process has no descriptor
// left: the connection stays pending and the socket stays readable.
class AcceptFailure : public ServerOnPty, public ::testing::WithParamInterface<AcceptCase> {
 protected:
  // Shared between the server thread, which calls the Accept hook, and the test thread; the lock
  // guards both the time list and the failing flag.
  struct Tries {
    std::mutex lock;
    std::vector<Clock::time_point> at;
    bool failing = true;
  };

  void StartFailing() {
    ServerOptions so;
    so.ControlSocket = dir_.file("control");
    // The hook holds its own copy of the shared_ptr, so the counters stay alive for as long as the
    // server keeps the hook. While failing it records the time, sets errno to the parameter's
    // error and returns -1; after that it performs a real accept4.
    so.Accept = [tries = tries_, error = GetParam().error](int fd) {
      std::lock_guard guard(tries->lock);
      tries->at.push_back(Clock::now());
      if (tries->failing) {
        errno = error;
        return -1;
      }
      return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    };
    Start(false, 0, so);
  }
  std::size_t Count() {
    std::lock_guard guard(tries_->lock);
    return tries_->at.size();
  }

  std::shared_ptr<Tries> tries_ = std::make_shared<Tries>();
};

TEST_P(AcceptFailure, RestsBetweenTriesAndServesTheClientOnceItCan) {
  StartFailing();
  const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(client, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", dir_.file("control").c_str());
  // Connect succeeds although accept keeps failing, because the kernel queues the connection; the
  // command is written into that pending connection.
  ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  const std::string command = "set 5 bi 9 1\n";
  ASSERT_EQ(::write(client, command.data(), command.size()), static_cast<ssize_t>(command.size()));

  constexpr std::size_t kTries = 4;
  // Waits up to 20 s for four accept attempts, which gives three gaps to measure.
  ASSERT_TRUE(qz::test::WaitUntil([&] { return Count() >= kTries; }, 20000)) << Count() << " tries";
  {
    std::lock_guard guard(tries_->lock);
    for (std::size_t i = 1; i < kTries; ++i) {
      // A loop that spins tries again within microseconds.
      EXPECT_GE(tries_->at[i] - tries_->at[i - 1], std::chrono::milliseconds(kAcceptRestMs / 2))
          << "try " << i << " came without a rest";
    }
    // Cleared under the same lock, so the next try performs the real accept and reaches the queued
    // client.
    tries_->failing = false;
  }
  std::string reply;
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  // Reads one byte per 50 ms poll until a newline or the 20 s deadline; a read that returns 0 or
  // fails ends the loop early.
  while (!reply.ends_with("\n") && Clock::now() < deadline) {
    pollfd p{client, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    char c;
    if (::read(client, &c, 1) != 1) break;
    reply.push_back(c);
  }
  ::close(client);
  EXPECT_EQ(reply, "ok\n") << "the pending client is served once accept succeeds";
}

INSTANTIATE_TEST_SUITE_P(Errors, AcceptFailure,
                         ::testing::Values(AcceptCase{"NoDescriptorLeft", EMFILE},
                                           AcceptCase{"NoDescriptorInTheSystem", ENFILE},
                                           AcceptCase{"NoBuffers", ENOBUFS}, AcceptCase{"NoMemory", ENOMEM}),
                         [](const auto& p) { return std::string(p.param.name); });

// -------------------------------------------------------------------------

class ChildProcess : public ::testing::Test {
 protected:
  // Writes the parameter file and starts qz-sim with a pty link, a control socket, no stdin, no
  // pacing and zero turnaround, followed by extra. The child's stdout goes to a pipe; its first
  // line must be the pty path, which is checked against the link's target before the link is
  // opened as the test's end of the line.
  void Launch(std::vector<std::string> extra) {
    const std::string par = dir_.file("line.par");
    qz::testing::WriteFile(par, std::string(kTwoStations));
    link_ = dir_.file("com1");
    socket_ = dir_.file("control");
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    std::vector<std::string> args = {QZ_SIM_PATH, "--par", par, "--pty-link", link_, "--control", socket_,
                                     "--no-stdin", "--no-pace", "--turnaround-ms", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    pid_ = ::fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      // Set in the child before exec so only the simulator inherits this umask, not the test
      // process.
      if (childUmask_) ::umask(*childUmask_);
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      std::vector<char*> argv;
      // execv needs mutable char pointers; args is the child's own copy after fork, so its buffers
      // can be handed over.
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    stdout_ = out[0];
    const std::string first = ReadStdout(5000, true);
    ASSERT_FALSE(first.empty()) << "qz-sim printed no path";
    char target[256] = {};
    // readlink does not write a terminator; the array starts zeroed and at most size-1 bytes are
    // read, so target stays terminated.
    ASSERT_GT(::readlink(link_.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(first, std::string(target) + "\n");
    // O_NOCTTY keeps the pty from becoming the test's controlling terminal; O_NONBLOCK means a
    // read after poll never blocks.
    fd_ = ::open(link_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd_, 0);
    termios t{};
    ::tcgetattr(fd_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(fd_, TCSANOW, &t);
  }
  void TearDown() override {
    if (fd_ >= 0) ::close(fd_);
    // Tests that reap the child themselves set reaped_, so that pid is neither signalled nor
    // waited on again.
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (stdout_ >= 0) ::close(stdout_);
  }
  // Until a line end (firstLine) or end of file.
  std::string ReadStdout(int timeoutMs, bool firstLine) {
    std::string text;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
      pollfd p{stdout_, POLLIN, 0};
      // Polls in 50 ms slices so the deadline is checked even when nothing arrives; read returning
      // 0 (writer closed) ends the loop.
      if (::poll(&p, 1, 50) <= 0) continue;
      char c;
      const ssize_t n = ::read(stdout_, &c, 1);
      if (n <= 0) break;
      text.push_back(c);
      if (firstLine && c == '\n') break;
    }
    return text;
  }
  std::string Exchange(const std::string& frame, std::size_t answerSize, int timeoutMs = 3000) {
    // The descriptor is non-blocking, so a write may be partial or fail; the loop keeps writing
    // until the whole frame is out.
    for (std::size_t done = 0; done < frame.size();) {
      const ssize_t n = ::write(fd_, frame.data() + done, frame.size() - done);
      if (n > 0) done += static_cast<std::size_t>(n);
    }
    std::string got;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Reads no more than answerSize, so extra bytes stay for the next exchange; on timeout the
    // short result is returned, and a silent station gives "".
    while (got.size() < answerSize && Clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char buffer[256];
      const ssize_t n = ::read(fd_, buffer, std::min(sizeof buffer, answerSize - got.size()));
      if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }
  std::string Control(const std::string& command) {
    // Each command uses a fresh connection; the reply is read byte by byte until it ends with
    // "ok\n" or holds a complete "error: " line.
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket_.c_str());
    if (::connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(s);
      // Failures come back as text, so the caller's EXPECT_EQ shows the reason instead of an empty
      // reply.
      return "connect failed";
    }
    const std::string line = command + "\n";
    if (::write(s, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return "write failed";
    std::string reply;
    char c;
    while (::read(s, &c, 1) == 1) {
      reply.push_back(c);
      if (reply.ends_with("ok\n") || (reply.find("error: ") != std::string::npos && c == '\n')) break;
    }
    ::close(s);
    return reply;
  }

  qz::testing::TempDir dir_;
  std::string link_, socket_;
  std::optional<mode_t> childUmask_;  // the simulator's umask; unset: the test's
  pid_t pid_ = -1;
  bool reaped_ = false;
  int stdout_ = -1;
  int fd_ = -1;
};

TEST_F(ChildProcess, ServesOnItsPtyTakesCommandsAndSummarisesOnSigterm) {
  Launch({});
  const std::string good = Answer(5, "42 03 00 00");
  EXPECT_EQ(HexOf(Exchange(Request(5, "42 03"), good.size())), HexOf(good));
  EXPECT_EQ(Control("fault 5 error 7 once"), "ok\n");
  // Binary input 99 is outside the station's range, so the command is rejected with the range in
  // the message.
  EXPECT_EQ(Control("set 5 bi 99 1"), "error: binary input 99 is outside 1..96\n");
  const std::string error = Answer(5, "45 07");
  // The once-only error fault turns the next answer into an error answer instead of the normal
  // data.
  EXPECT_EQ(HexOf(Exchange(Request(5, "42 03"), error.size())), HexOf(error));

  // SIGTERM must make the simulator print a per-station summary to stdout, exit with 0 and remove
  // its pty link.
  ASSERT_EQ(::kill(pid_, SIGTERM), 0);
  const std::string summary = ReadStdout(5000, false);
  int status = 0;
  ASSERT_EQ(::waitpid(pid_, &status, 0), pid_);
  reaped_ = true;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // Two requests reached station 5: one was answered normally and one was faulted into an error
  // answer.
  EXPECT_NE(summary.find("station 5 (Full): 2 requests, 2 answers, 0 silent, 1 faulted, 1 error answers"),
            std::string::npos)
      << summary;
  EXPECT_NE(summary.find("station 6 (Modem): 0 requests"), std::string::npos) << summary;
  EXPECT_FALSE(std::filesystem::exists(link_));
}

TEST_F(ChildProcess, ScriptAndScenarioRunAndTheTranscriptShowsBothWays) {
  const std::string scenario = dir_.file("start.scn");
  qz::testing::WriteFile(scenario, "set 5 bi 1 1\nheader 5 short\n");
  const std::string script = dir_.file("faults.txt");
  qz::testing::WriteFile(script, "0 fault 5 silence\n");
  const std::string transcript = dir_.file("line.log");
  Launch({"--scenario", scenario, "--script", script, "--transcript", transcript});
  // The script silences the station from the start; a command clears it.
  EXPECT_EQ(Exchange(Request(5, "42 03"), 1, 300), "");
  EXPECT_EQ(Control("clear 5"), "ok\n");
  // The expected answer follows the scenario's set and header lines, not the default frame.
  const std::string good = FrameOf("05 00", "42 03 01 00");
  EXPECT_EQ(HexOf(Exchange(Request(5, "42 03"), good.size())), HexOf(good));
  ::kill(pid_, SIGINT);
  ::waitpid(pid_, nullptr, 0);
  reaped_ = true;
  const std::string log = qz::testing::ReadFile(transcript);
  // The transcript records received bytes as RX and sent bytes as TX tagged with the station, and
  // says when a station stays silent because of a fault.
  EXPECT_NE(log.find(" RX 00 07 59 01 05 01 42 03 1A"), std::string::npos) << log;
  EXPECT_NE(log.find(" TX " + HexOf(good) + " ; station 5"), std::string::npos) << log;
  EXPECT_NE(log.find("stays silent (fault)"), std::string::npos) << log;
}

TEST_F(ChildProcess, UnpluggedLineFailsThenComesBackAsANewPtyAtTheSameLink) {
  Launch({});
  EXPECT_EQ(Control("unplug 400ms"), "ok\n");
  // The adapter is gone: the old descriptor fails and the link is missing.
  EXPECT_TRUE(qz::test::WaitUntil([&] { return !std::filesystem::is_symlink(link_); }, 2000));
  EXPECT_TRUE(qz::test::WaitUntil([&] {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP);
  }, 2000));
  EXPECT_EQ(::write(fd_, "x", 1), -1);
  // Back after the time: a new pty at the same path, serving as before.
  ASSERT_TRUE(qz::test::WaitUntil([&] { return std::filesystem::is_symlink(link_); }, 3000));
  ::close(fd_);
  // The old descriptor cannot be reused: the link now points to a new pty, which is opened and set
  // to raw mode like the first one.
  fd_ = ::open(link_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd_, 0);
  termios t{};
  ::tcgetattr(fd_, &t);
  ::cfmakeraw(&t);
  ::tcsetattr(fd_, TCSANOW, &t);
  const std::string good = Answer(5, "42 03 00 00");
  EXPECT_EQ(HexOf(Exchange(Request(5, "42 03"), good.size())), HexOf(good));
  // Unplug takes exactly one duration; a second word is an error, and an unreadable duration is
  // rejected with examples of accepted forms.
  EXPECT_EQ(Control("unplug 1s 2s"), "error: unexpected '2s'\n");
  EXPECT_EQ(Control("unplug soon"), "error: bad time off the line 'soon' (500ms, 2s, 1.5, 1m)\n");
}

// Anyone who can connect to the control socket drives faults on the line:
// the socket is its owner's only, whatever umask the simulator runs with.
class ControlSocketMode : public ChildProcess, public ::testing::WithParamInterface<mode_t> {};

TEST_P(ControlSocketMode, IsForTheOwnerOnly) {
  childUmask_ = GetParam();
  Launch({});
  // Umask 0 would leave a freshly bound socket open to everyone and 0277 would take away the
  // owner's write bit; the test expects 0600 under all three umasks, and the owner must still be
  // able to connect.
  struct stat st {};
  ASSERT_EQ(::stat(socket_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u) << std::oct << (st.st_mode & 07777);
  EXPECT_EQ(Control("set 5 bi 9 1"), "ok\n") << "and the owner drives it";
}

INSTANTIATE_TEST_SUITE_P(Umasks, ControlSocketMode, ::testing::Values(mode_t{0}, mode_t{022}, mode_t{0277}),
                         [](const auto& p) {
                           // Sixteen bytes hold "Umask" plus four octal digits and the terminator,
                           // for example "Umask0022".
                           char name[16];
                           std::snprintf(name, sizeof name, "Umask%04o", static_cast<unsigned>(p.param));
                           return std::string(name);
                         });

TEST(ChildProcessStart, BadScenarioStopsWithTheLineNamed) {
  qz::testing::TempDir dir;
  qz::testing::WriteFile(dir.file("line.par"), std::string(kTwoStations));
  qz::testing::WriteFile(dir.file("bad.scn"), "set 5 bi 1 1\nramp 5 ai 1 from 0\n");
  const std::string command = std::string(QZ_SIM_PATH) + " --no-stdin --par " + dir.file("line.par") +
                              " --scenario " + dir.file("bad.scn") + " 2>&1";
  FILE* p = ::popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buffer[512] = {};
  // Reads at most 511 bytes of combined stdout and stderr; the buffer starts zeroed, so the
  // streamed failure message stays terminated.
  const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, p);
  const int status = ::pclose(p);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // The error must name the scenario file and its second line, the one whose ramp lacks "to".
  EXPECT_NE(std::string(buffer, n).find("bad.scn:2: expected 'to'"), std::string::npos) << buffer;
}

}  // namespace
}  // namespace qz::sim::test
