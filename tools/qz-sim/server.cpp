/*
 * Runs the simulator's single-threaded event loop. Run polls the line, a wake pipe, stdin, the
 * control socket and its clients, then on every pass runs posted and scripted commands, lets the
 * responder tick and transmits. Answers go through Schedule into a queue ordered by due time, and
 * Transmit hands them one at a time to the paced writer. Every command source goes through
 * RunCommand, which may unplug the line until Replug brings it back. Stop and Post are the calls
 * meant for other threads, and they wake poll through the pipe.
 */
#include "server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "protocol/codecs.h"

namespace qz::sim {

namespace {

// HexText's output with its last character removed; an empty input stays empty.
std::string Hex(std::string_view bytes) {
  std::string out = HexText(bytes);
  if (!out.empty()) out.pop_back();
  return out;
}

// Anyone who can connect to the control socket drives the stations and
// their faults: it is for its owner only.
constexpr mode_t kControlSocketMode = 0600;

// Binds the socket at the path with the owner's mode only. On Linux the
// file takes the socket's own mode (less the umask), so it never exists
// with a wider one; the mode on the path is checked and set all the same.
bool BindOwnerOnly(int fd, const sockaddr_un& addr, const std::string& path) {
  ::fchmod(fd, kControlSocketMode);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return false;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  // The bind counts as done when the path already has exactly 0600, or when chmod succeeds in
  // setting it.
  return (st.st_mode & 07777) == kControlSocketMode || ::chmod(path.c_str(), kControlSocketMode) == 0;
}

// Retries only on EINTR and gives up silently on any other error or zero-byte write, so a reply to
// a vanished client is dropped.
void WriteAll(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n > 0) done += static_cast<std::size_t>(n);
    else if (n < 0 && errno == EINTR) continue;
    else return;
  }
}

}  // namespace

Server::Server(Responder& responder, int lineFd, ServerOptions options)
    : responder_(responder),
      lineFd_(lineFd),
      options_(std::move(options)),
      writer_(responder.Setup().Baud, responder.Setup().BitsPerChar, options_.Pace) {
  // The zero point for NowUs and NowMs, on the steady clock, so wall-clock changes never move a
  // due time.
  startUs_ = std::chrono::duration_cast<std::chrono::microseconds>(
                 std::chrono::steady_clock::now().time_since_epoch())
                 .count();
  if (::pipe(wake_) == 0) {
    // Non-blocking on both ends: a full pipe never blocks Stop or Post, and the drain loop in Run
    // ends once the pipe is empty.
    for (int fd : wake_) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  // The lambda captures this, so the destructor clears it before anything else.
  responder_.SetTranscript([this](const TranscriptEntry& e) { Write(e); });
}

Server::~Server() {
  responder_.SetTranscript(nullptr);
  for (Client& c : clients_) ::close(c.Fd);
  // The socket path is removed only when a socket was created for it.
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    ::unlink(options_.ControlSocket.c_str());
  }
  for (int fd : wake_) {
    if (fd >= 0) ::close(fd);
  }
  // stderr is only flushed, never closed.
  if (transcript_ && ownTranscript_) std::fclose(transcript_);
  else if (transcript_) std::fflush(transcript_);
}

bool Server::Open(std::string& error) {
  if (options_.TranscriptPath == "-") {
    transcript_ = stderr;
  } else if (!options_.TranscriptPath.empty()) {
    transcript_ = std::fopen(options_.TranscriptPath.c_str(), "w");
    if (!transcript_) {
      error = "cannot write the transcript " + options_.TranscriptPath + ": " + std::strerror(errno);
      return false;
    }
    ownTranscript_ = true;
  }
  if (!options_.ControlSocket.empty()) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path and its terminating zero must fit in sun_path, so a path as long as sun_path is
    // refused.
    if (options_.ControlSocket.size() >= sizeof addr.sun_path) {
      error = "control socket path too long: " + options_.ControlSocket;
      return false;
    }
    std::memcpy(addr.sun_path, options_.ControlSocket.c_str(), options_.ControlSocket.size() + 1);
    ::unlink(options_.ControlSocket.c_str());
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0 || !BindOwnerOnly(listenFd_, addr, options_.ControlSocket) || ::listen(listenFd_, 4) != 0) {
      // errno is whatever the failing step among socket, bind, stat, chmod or listen left.
      error = "cannot listen on " + options_.ControlSocket + ": " + std::strerror(errno);
      return false;
    }
  }
  stdinOpen_ = options_.StdinCommands;
  return true;
}

std::int64_t Server::NowUs() const {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
             .count() -
         startUs_;
}

// Truncates, so 1999 µs reads as 1 ms.
std::int64_t Server::NowMs() const { return NowUs() / 1000; }

void Server::Stop() {
  // Only an atomic store and one write; the byte's value is ignored because Run just drains the
  // pipe, and a full pipe already means a wake is pending.
  stop_.store(true);
  if (wake_[1] >= 0) {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_[1], &c, 1);
  }
}

void Server::Post(std::string command) {
  {
    // The lock covers only the push; RunPosted takes the whole list on the next pass.
    std::lock_guard guard(postLock_);
    posted_.push_back(std::move(command));
  }
  if (wake_[1] >= 0) {
    const char c = 2;
    [[maybe_unused]] const ssize_t n = ::write(wake_[1], &c, 1);
  }
}

void Server::Write(const TranscriptEntry& e) {
  if (!transcript_) return;
  // A line reads like "    12.345 TX <bytes> ; note"; it is flushed at once so the transcript
  // stays current if the process is killed.
  std::fprintf(transcript_, "%10.3f %s", static_cast<double>(e.Ms) / 1000.0, e.Direction.c_str());
  if (!e.Bytes.empty()) std::fprintf(transcript_, " %s", Hex(e.Bytes).c_str());
  if (!e.Note.empty()) std::fprintf(transcript_, " ; %s", e.Note.c_str());
  std::fputc('\n', transcript_);
  std::fflush(transcript_);
}

void Server::Schedule(std::vector<Outgoing> out) {
  for (Outgoing& o : out) {
    // upper_bound places a new answer after every answer with the same due time, so answers due
    // together keep their order: with due times 10, 20 and 20 queued, a new 20 goes last.
    auto at = std::upper_bound(queue_.begin(), queue_.end(), o.DueMs,
                               [](std::int64_t due, const Outgoing& x) { return due < x.DueMs; });
    queue_.insert(at, std::move(o));
  }
}

void Server::Transmit() {
  if (lineFd_ < 0) return;
  const std::int64_t nowUs = NowUs();
  // Due time is compared in µs (DueMs 5 is due at 5000 µs); at most one answer starts per call,
  // and only while the writer is idle.
  if (!writer_.Busy() && !queue_.empty() && queue_.front().DueMs * 1000 <= nowUs) {
    Outgoing o = std::move(queue_.front());
    queue_.pop_front();
    Write({nowUs / 1000, "TX", o.Bytes, o.Note});
    writer_.Start(std::move(o.Bytes), nowUs);
  }
  if (writer_.Busy() && !writer_.WriteDue(lineFd_, nowUs)) {
    Write({nowUs / 1000, "--", {}, std::string("line write failed: ") + std::strerror(errno)});
    // Ends Run after this pass.
    quit_ = true;
  }
}

void Server::ReadLine() {
  if (lineFd_ < 0) return;
  char buffer[512];
  while (true) {
    // Reads until read returns no bytes, either end of data or an error such as EAGAIN or EIO.
    const ssize_t n = ::read(lineFd_, buffer, sizeof buffer);
    if (n > 0) {
      // Commands posted or due before these bytes arrived apply to them.
      RunPosted();
      RunScript();
      // The responder sees the bytes with their arrival time in ms since start.
      Schedule(responder_.Receive(std::string_view(buffer, static_cast<std::size_t>(n)), NowMs()));
      continue;
    }
    // EIO on a pty master while nobody holds the slave open: nothing to read.
    return;
  }
}

bool Server::StartUnplug(std::int64_t ms) {
  // Without both hooks the caller turns this into an error; when already unplugged, only the
  // replug time moves, for example now 10000 with ms 3000 gives 13000.
  if (!options_.Unplug || !options_.Replug) return false;
  if (lineFd_ >= 0) {
    options_.Unplug();
    lineFd_ = -1;
    // Drops the answer being written.
    writer_.Drop();
    queue_.clear();  // answers due on the old line are lost with it
    Write({NowMs(), "--", {}, "line unplugged"});
  }
  replugAtMs_ = NowMs() + ms;
  return true;
}

void Server::Replug() {
  std::string error;
  const int fd = options_.Replug(error);
  if (fd < 0) {
    Write({NowMs(), "--", {}, "replug failed, again in 1 s: " + error});
    // A failed replug is retried every second until it succeeds.
    replugAtMs_ = NowMs() + 1000;
    return;
  }
  lineFd_ = fd;
  replugAtMs_ = -1;
  Write({NowMs(), "--", {}, "line replugged"});
}

std::string Server::RunCommand(std::string_view line, bool& quit) {
  CommandResult r = Execute(responder_, line, NowMs());
  // An unplug that cannot happen replaces the whole result with an error, which also clears Quit.
  if (r.Ok && r.UnplugMs >= 0 && !StartUnplug(r.UnplugMs)) r = {false, false, "this line cannot be unplugged (a real port)"};
  quit = r.Quit;
  Write({NowMs(), "--", {}, "command: " + std::string(line) + (r.Ok ? "" : " -> " + r.Text)});
  std::string out = r.Ok ? r.Text : std::string();
  if (!out.empty() && out.back() != '\n') out += '\n';
  // The reply ends in "ok" or "error: ...": text "a" that succeeds gives "a\nok\n", and failure
  // "bad" gives "error: bad\n".
  out += r.Ok ? "ok\n" : "error: " + r.Text + "\n";
  return out;
}

void Server::ReadStdin() {
  char buffer[512];
  const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
  if (n <= 0) {
    // End of input or a hard error stops polling stdin for good; EINTR and EAGAIN are tried again
    // on the next pass.
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) stdinOpen_ = false;
    return;
  }
  stdinBuffer_.append(buffer, static_cast<std::size_t>(n));
  std::size_t nl;
  // Only complete lines run; the tail waits in stdinBuffer_ for its newline. A quit still lets the
  // remaining lines of this read run.
  while ((nl = stdinBuffer_.find('\n')) != std::string::npos) {
    const std::string line = stdinBuffer_.substr(0, nl);
    stdinBuffer_.erase(0, nl + 1);
    bool quit = false;
    const std::string reply = RunCommand(line, quit);
    std::fputs(reply.c_str(), stdout);
    std::fflush(stdout);
    if (quit) quit_ = true;
  }
}

bool AcceptMustWait(int error) { return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM; }

void Server::AcceptClient() {
  const int fd = options_.Accept ? options_.Accept(listenFd_) : ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd >= 0) {
    clients_.push_back({fd, {}});
    // Resets the error so the next failure of any kind is reported again.
    acceptError_ = 0;
    return;
  }
  const int error = errno;
  // Errors such as ECONNABORTED or EINTR leave accept enabled.
  if (!AcceptMustWait(error)) return;  // the client gave up, or a signal: poll again
  acceptAtMs_ = NowMs() + kAcceptRestMs;
  // A repeating error such as EMFILE is written to the transcript only once.
  if (error != acceptError_) {
    Write({NowMs(), "--", {}, std::string("control socket: ") + std::strerror(error) + ", accepting again later"});
  }
  acceptError_ = error;
}

// The control socket is polled unless accept rests after a failure.
bool Server::Accepting() const { return listenFd_ >= 0 && acceptAtMs_ < 0; }

void Server::ReadClient(Client& c) {
  char buffer[512];
  const ssize_t n = ::read(c.Fd, buffer, sizeof buffer);
  if (n <= 0) {
    ::close(c.Fd);
    c.Fd = -1;
    // Run erases clients with Fd -1 after this pass.
    acceptAtMs_ = -1;  // its descriptor is free for the next client
    return;
  }
  c.In.append(buffer, static_cast<std::size_t>(n));
  std::size_t nl;
  while ((nl = c.In.find('\n')) != std::string::npos) {
    const std::string line = c.In.substr(0, nl);
    c.In.erase(0, nl + 1);
    bool quit = false;
    // Each reply is written back before the next line runs.
    WriteAll(c.Fd, RunCommand(line, quit));
    if (quit) quit_ = true;
  }
  // Checked after splitting, so only the unterminated remainder counts toward 65536.
  if (c.In.size() > 65536) {  // no line end in sight: a confused client
    ::close(c.Fd);
    c.Fd = -1;
    acceptAtMs_ = -1;
  }
}

void Server::RunScript() {
  const std::int64_t now = NowMs();
  // Stops at the first line not yet due, so a line never runs before the ones listed ahead of it.
  while (scriptNext_ < options_.Script.size() && options_.Script[scriptNext_].AtMs <= now) {
    bool quit = false;
    const std::string reply = RunCommand(options_.Script[scriptNext_].Command, quit);
    // The reply counts as failed when it starts with "error" or any of its lines does.
    if (reply.starts_with("error") || reply.find("\nerror") != std::string::npos) {
      std::fprintf(stderr, "qz-sim: script line %d: %s", options_.Script[scriptNext_].Line, reply.c_str());
    }
    if (quit) quit_ = true;
    ++scriptNext_;
  }
}

void Server::RunPosted() {
  std::vector<std::string> lines;
  {
    std::lock_guard guard(postLock_);
    // The swap keeps the lock short, so commands run without it and Post is never held up by them.
    lines.swap(posted_);
  }
  for (const std::string& line : lines) {
    bool quit = false;
    // The reply is discarded; the command and its outcome appear only in the transcript.
    RunCommand(line, quit);
    if (quit) quit_ = true;
  }
}

int Server::PollTimeoutMs() const {
  std::int64_t wait = options_.TickMs;
  const std::int64_t nowUs = NowUs();
  // The queue's head matters only while the writer is idle. The queue rounds up so poll never
  // wakes early: due 5 ms at 4200 µs gives (5000 − 4200 + 999) / 1000 = 1 ms.
  if (writer_.Busy()) wait = std::min(wait, (writer_.NextDueUs() - nowUs) / 1000);
  else if (!queue_.empty()) wait = std::min(wait, (queue_.front().DueMs * 1000 - nowUs + 999) / 1000);
  if (scriptNext_ < options_.Script.size()) wait = std::min(wait, options_.Script[scriptNext_].AtMs - nowUs / 1000);
  if (replugAtMs_ >= 0) wait = std::min(wait, replugAtMs_ - nowUs / 1000);
  if (acceptAtMs_ >= 0) wait = std::min(wait, acceptAtMs_ - nowUs / 1000);
  // Past deadlines give negative waits, clamped to 0.
  return static_cast<int>(std::max<std::int64_t>(wait, 0));
}

void Server::Run() {
  RunScript();  // lines at time 0 hold before the first request
  while (!stop_.load() && !quit_) {
    std::vector<pollfd> fds;
    // Slot 0 is the line and slot 1 the pipe; poll ignores a negative descriptor, so an unplugged
    // line simply never reports.
    fds.push_back({lineFd_, POLLIN, 0});
    fds.push_back({wake_[0], POLLIN, 0});
    const bool useStdin = stdinOpen_;
    if (useStdin) fds.push_back({STDIN_FILENO, POLLIN, 0});
    // The rest after a failed accept has ended, so the socket is polled again.
    if (acceptAtMs_ >= 0 && NowMs() >= acceptAtMs_) acceptAtMs_ = -1;
    const bool accepting = Accepting();
    if (accepting) fds.push_back({listenFd_, POLLIN, 0});
    const std::size_t firstClient = fds.size();
    for (const Client& c : clients_) fds.push_back({c.Fd, POLLIN, 0});
    int timeout = PollTimeoutMs();
    // Any poll error except EINTR ends the loop.
    if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
    // A replug here leaves fds[0] with the old descriptor, so the new line is read on the next
    // pass.
    if (replugAtMs_ >= 0 && NowMs() >= replugAtMs_) Replug();
    if (fds[0].revents & POLLIN) ReadLine();
    if (fds[1].revents & POLLIN) {
      char drain[64];
      while (::read(wake_[0], drain, sizeof drain) > 0) {
      }
    }
    std::size_t i = 2;
    // i counts only the optional slots that were added, keeping the indices in step with fds.
    if (useStdin && (fds[i++].revents & (POLLIN | POLLHUP))) ReadStdin();
    if (accepting && (fds[i++].revents & POLLIN)) AcceptClient();
    // A client accepted in this pass has no slot yet, and the bound keeps it out.
    for (std::size_t k = 0; k < clients_.size() && firstClient + k < fds.size(); ++k) {
      if (fds[firstClient + k].revents & (POLLIN | POLLHUP)) ReadClient(clients_[k]);
    }
    std::erase_if(clients_, [](const Client& c) { return c.Fd < 0; });
    // Commands run before Tick and Transmit, so they act on this pass's answers.
    RunPosted();
    RunScript();
    Schedule(responder_.Tick(NowMs()));
    Transmit();
  }
}

}  // namespace qz::sim
