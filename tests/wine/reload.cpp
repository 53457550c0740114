#include "reload.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "driver_api.h"
#include "line_session.h"
#include "pump.h"
#include "support/process_figures.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "diag/status_window_ids.h"
#else
#include <dlfcn.h>
#endif

namespace wt {

namespace {

using qz::test::Describe;
using qz::test::MeasureProcess;
using qz::test::ProcessFigures;

// Station 1's binary input 1 (line.scn sets it): its first answer.
constexpr std::uint32_t kFirstAnswerChannel = 1;
constexpr int kAnswerWaitMs = 20000;
constexpr int kThreadEndWaitMs = 5000;
// A round that takes this long hangs: what it was doing is reported and the
// host ends, where the caller's time-out would say nothing.
constexpr int kRoundLimitMs = 60000;
// The figures are compared from this round on: the first rounds fill the
// system's caches (fonts, the display's connection, the port's driver).
constexpr int kBaselineRound = 5;
// What the later rounds may add to the figures of the baseline round: no
// thread, a few handles of the host's own, and memory of the order the heap
// grows by in one step (the runtime's thread layer keeps under 1 kB a load
// that it never frees; a leak of the driver's state would be tens of kB a
// load, hundreds of kB over the rounds).
constexpr long kThreadTolerance = 0;
constexpr long kHandleTolerance = 4;
constexpr std::int64_t kPrivateToleranceKb = 1024;
constexpr std::int64_t kWorkingSetToleranceKb = 2048;

// Ends the host when a round stops moving, telling where it stopped.
class Watchdog {
 public:
  explicit Watchdog(int limitMs) : limitMs_(limitMs), thread_([this] { Watch(); }) {}
  ~Watchdog() {
    {
      std::lock_guard guard(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  void Enter(int round, const char* phase) {
    std::lock_guard guard(lock_);
    round_ = round;
    phase_ = phase;
    since_ = std::chrono::steady_clock::now();
  }

 private:
  void Watch() {
    std::unique_lock guard(lock_);
    while (!stop_) {
      wake_.wait_for(guard, std::chrono::milliseconds(500));
      if (stop_ || std::chrono::steady_clock::now() - since_ < std::chrono::milliseconds(limitMs_)) continue;
      std::printf("FAIL reload: round %d hangs in %s (no progress for %d s)\n", round_, phase_, limitMs_ / 1000);
      std::fflush(stdout);
      std::_Exit(1);
    }
  }

  const int limitMs_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool stop_ = false;
  int round_ = 0;
  const char* phase_ = "start";
  std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::now();
  std::thread thread_;
};

// What the library may have left in the process after it was unloaded;
// empty when nothing.
std::string LeftBehind(const std::string& library, void* module) {
#ifdef _WIN32
  const std::string file = library.substr(library.find_last_of("/\\") + 1);
  if (GetModuleHandleA(file.c_str())) return "the module is still loaded";
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  if (GetClassInfoExA(static_cast<HINSTANCE>(module), QZ_WINDOW_CLASS, &wc)) return "its window class is still registered";
  if (FindWindowA(QZ_WINDOW_CLASS, nullptr)) return "a window of its class still exists";
#else
  (void)module;
  if (void* still = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
    dlclose(still);
    return "the library is still loaded";
  }
#endif
  return {};
}

// One round; false with the reason when it went wrong.
bool Round(const std::string& library, const std::string& par, const std::string& name, int round, Watchdog& watchdog,
           std::string& why) {
  const long threadsBefore = MeasureProcess().Threads;
  DriverApi api;
  watchdog.Enter(round, "loading the library");
  if (!api.Load(library, why)) return false;
  if (!api.Missing().empty()) {
    why = "exports missing";
    return false;
  }
  void* const module = api.Module();
  {
    LineSession line(api);
    watchdog.Enter(round, "Init");
    if (!line.Init(par, name)) {
      why = std::string("Init failed: ") + line.Message();
      return false;
    }
    watchdog.Enter(round, "showing the window");
    line.Proc(1);
    watchdog.Enter(round, "waiting for the first answer");
    if (!PumpUntil([&] { return line.Word(kFirstAnswerChannel, kTypeBool) == 1; }, kAnswerWaitMs)) {
      why = "no answer within " + std::to_string(Scaled(kAnswerWaitMs) / 1000) + " s";
      return false;
    }
    watchdog.Enter(round, "Done");
    line.Done();
    watchdog.Enter(round, "DisposeDriver");
    line.Dispose();
  }
  watchdog.Enter(round, "unloading the library");
  if (!api.Unload()) {
    why = "the system refused to unload the library";
    return false;
  }
  // Whatever the driver left posted to this thread arrives now; a thread
  // that has ended may show in the process's list for a moment yet, one
  // that runs on stays.
  watchdog.Enter(round, "dispatching after the unload");
  Pump(20);
  if (!PumpUntil([&] { return MeasureProcess().Threads == threadsBefore; }, kThreadEndWaitMs)) {
    why = "a thread of the driver still runs after the unload";
    return false;
  }
  why = LeftBehind(library, module);
  return why.empty();
}

void CheckFlat(Checks& checks, const char* what, long long base, long long last, long long tolerance,
               const char* unit, int rounds) {
  char detail[200];
  std::snprintf(detail, sizeof detail, "%lld%s after round %d, %lld%s after round %d (tolerance %lld%s)", base, unit,
                kBaselineRound, last, unit, rounds, tolerance, unit);
  const bool known = base >= 0 && last >= 0;
  checks.Expect(std::string("reload: ") + what + " stay flat from round " + std::to_string(kBaselineRound) +
                    " to round " + std::to_string(rounds),
                known && last - base <= tolerance, known ? detail : "not measurable here");
}

}  // namespace

int RunReload(Checks& checks, const std::string& library, const std::string& par, const std::string& name,
              int rounds) {
  if (rounds <= kBaselineRound) {
    std::fprintf(stderr, "reload needs more than %d rounds\n", kBaselineRound);
    return 2;
  }
  Watchdog watchdog(Scaled(kRoundLimitMs));
  ProcessFigures base;
  ProcessFigures last;
  std::string verdict = "reload: ";
  verdict.append(std::to_string(rounds))
      .append(" rounds of load, Init, window shown, first answer, Done, DisposeDriver, unload, nothing left behind");
  const double start = NowMs();
  for (int round = 1; round <= rounds; ++round) {
    std::string why;
    if (!Round(library, par, name, round, watchdog, why)) {
      checks.Expect(verdict, false, "round " + std::to_string(round) + ": " + why);
      return 1;
    }
    if (round == kBaselineRound) base = MeasureProcess();
    if (round == rounds) last = MeasureProcess();
  }
  watchdog.Enter(rounds, "the end");
  checks.Expect(verdict, true);
  char took[80];
  std::snprintf(took, sizeof took, "%.2f s a round", (NowMs() - start) / 1000 / rounds);
  checks.Info("reload round " + std::to_string(kBaselineRound) + ": " + Describe(base));
  checks.Info("reload round " + std::to_string(rounds) + ": " + Describe(last) + "; " + took);
  CheckFlat(checks, "threads", base.Threads, last.Threads, kThreadTolerance, "", rounds);
  CheckFlat(checks, "handles", base.Handles, last.Handles, kHandleTolerance, "", rounds);
#ifdef _WIN32
  CheckFlat(checks, "thread-local slots in use", base.FreeTlsSlot, last.FreeTlsSlot, 0, "", rounds);
  CheckFlat(checks, "private bytes", base.PrivateKb, last.PrivateKb, kPrivateToleranceKb, " kB", rounds);
#endif
  CheckFlat(checks, "working set", base.WorkingSetKb, last.WorkingSetKb, kWorkingSetToleranceKb, " kB", rounds);
  return checks.Failures() == 0 ? 0 : 1;
}

}  // namespace wt
