// A host that reloads the driver library, as SCADA hosts do when the
// operator changes the configuration: dlopen, Init on the simulator's line,
// the first answers, Done, DisposeDriver, dlclose, fifty times in one
// process. Every round must leave nothing behind: the library really goes,
// and the process's threads, descriptors and memory after the last round
// are those after the fifth.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "qzdrk485.h"
#include "support/driver_library.h"
#include "support/process_figures.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

namespace {

constexpr int kRounds = 50;
// The first rounds fill what the process keeps for good (the allocator's
// arenas of the threads, the dynamic loader's caches).
constexpr int kBaselineRound = 5;
constexpr long long kResidentToleranceKb = 2048;

// One station on a fast line: binary inputs and analog inputs, so that the
// first answers are two exchanges of different kinds.
const std::string kParFile =
    "[COM]\r\n  IRQ 4\r\n  BASE $3F8\r\n  BAUD 9600\r\n  BITS 8\r\n  PARITY NONE\r\n  STOP 1\r\n  OPTIONS 0\r\n"
    "  BUFFER_SIZE 4096\r\n  DRIVER SYSTEM 1\r\nEND\r\n"
    "[GLOBAL]\r\n  PREFIX $10$02\r\n  SUFFIX $10$03\r\n  PRESUFFIX NONE\r\n  ADDRESS 1\r\n  ANSWER_TIME 1.0\r\n"
    "  SILENCE_WAIT 5\r\n  RTS_TIME_ON 0\r\n  RTS_TIME_OFF 0\r\n  DEF_ANALOG_IN_ADDR 256\r\n  IDLE_TIME 2\r\nEND\r\n"
    "[STATION]\r\n  ADDRESS 5\r\n  RETRANSLATION 0\r\n  NAME \"Pump\"\r\n  NUM_BINAR_IN 16\r\n  NUM_BINAR_OUT 0\r\n"
    "  NUM_ANALOG_IN 4\r\n  NUM_COUNTER_IN 0\r\n  NUM_MEMORY_IN 0\r\n  NUM_MEMORY_OUT 0\r\n  BINAR_IN_XOR NONE\r\n"
    "  BINAR_OUT_XOR NONE\r\n  DEF_ANALOG_IN_ADDR $0100\r\n  DEF_MEMORY_IN NONE\r\n  DEF_MEMORY_OUT NONE\r\n"
    "  DEF_COUNTER_IN NONE\r\n  ORIGINAL_CHANNELS\r\nEND\r\n";
// What the simulator holds and the host must read: binary input 3 and
// analog input 2 of the station.
constexpr std::uint32_t kBinaryChannel = 3;
constexpr std::uint32_t kAnalogChannel = 194;
constexpr double kAnalogValue = 12.5;

bool WaitFor(const std::function<bool()>& condition, int seconds = 15) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class Reload : public ::testing::Test {
 protected:
  void SetUp() override {
    // ThreadSanitizer's runtime starts a thread of its own with the first
    // thread the process makes; it must not count as the driver's.
    std::thread([] {}).join();
    ::qz::test::SimOptions o;
    o.Program = QZ_SIM_PATH;
    o.ParFile = dir.file("line.par");
    ::qz::testing::WriteFile(o.ParFile, kParFile);
    o.Link = dir.file("com1");
    o.Control = dir.file("control");
    o.Extra = {"--no-pace", "--turnaround-ms", "0"};
    sim = std::make_unique<::qz::test::SimProcess>(o);
    ASSERT_TRUE(sim->Ready()) << sim->StartError();
    ASSERT_EQ(sim->Command("set 5 bi 3 1"), "");
    ASSERT_EQ(sim->Command("set 5 ai 2 12.5"), "");
    com = std::make_unique<::qz::testing::ScopedEnv>("QZ_COM1", sim->Link());
  }

  // One round; the failure says what went wrong.
  ::testing::AssertionResult Round() {
    const long threadsBefore = ::qz::test::MeasureProcess().Threads;
    {
      ::qz::test::DriverLibrary lib;
      if (!lib.Loaded()) return ::testing::AssertionFailure() << "dlopen: " << dlerror();
      const auto makeDriver = lib.Get<decltype(::MakeDriver)>("MakeDriver");
      const auto init = lib.Get<decltype(::Init)>("Init");
      const auto done = lib.Get<decltype(::Done)>("Done");
      const auto disposeDriver = lib.Get<decltype(::DisposeDriver)>("DisposeDriver");
      const auto getInput = lib.Get<decltype(::GetInput)>("GetInput");
      DriverHandle* h = makeDriver();
      const std::string par = dir.file("line.par");
      char message[256] = "RELOAD";
      if (init(h, static_cast<int32_t>(par.size()), par.c_str(), nullptr, message, 0, nullptr, nullptr, nullptr) != 1) {
        disposeDriver(h);
        return ::testing::AssertionFailure() << "Init: " << message;
      }
      const auto read = [&](std::uint32_t channel, std::uint32_t type) {
        HostValue v{};
        v.TypeCode = type;
        getInput(h, channel, &v);
        return v;
      };
      const bool answered = WaitFor([&] {
        double analog = 0;
        const HostValue a = read(kAnalogChannel, 10);
        std::memcpy(&analog, a.ValueBytes, sizeof analog);
        return read(kBinaryChannel, 2).ValueBytes[0] == 1 && analog == kAnalogValue;
      });
      done(h);
      disposeDriver(h);
      if (!answered) return ::testing::AssertionFailure() << "no answers";
      // A thread that has been joined can linger in the process's list for a
      // moment; one that does not end stays.
      if (!WaitFor([&] { return ::qz::test::MeasureProcess().Threads == threadsBefore; }, 5)) {
        return ::testing::AssertionFailure() << "a thread of the instance still runs after DisposeDriver";
      }
    }
    if (void* still = dlopen(QZ_DRIVER_PATH, RTLD_NOW | RTLD_NOLOAD)) {
      dlclose(still);
      return ::testing::AssertionFailure() << "the library stayed loaded after dlclose";
    }
    return ::testing::AssertionSuccess();
  }

  ::qz::testing::TempDir dir;
  ::qz::testing::ScopedEnv root{"QZ_ROOT", dir.path().string()};
  ::qz::testing::ScopedEnv hdb{"QZ_HDB_DIR", dir.path().string()};
  std::unique_ptr<::qz::test::SimProcess> sim;
  std::unique_ptr<::qz::testing::ScopedEnv> com;
};

TEST_F(Reload, FiftyRoundsLeaveThreadsDescriptorsAndMemoryFlat) {
  ::qz::test::ProcessFigures base;
  ::qz::test::ProcessFigures last;
  for (int round = 1; round <= kRounds; ++round) {
    ASSERT_TRUE(Round()) << "round " << round;
    if (round == kBaselineRound) base = ::qz::test::MeasureProcess();
  }
  last = ::qz::test::MeasureProcess();
  RecordProperty("after_round_5", ::qz::test::Describe(base));
  RecordProperty("after_round_50", ::qz::test::Describe(last));
  std::printf("after round %d: %s\nafter round %d: %s\n", kBaselineRound, ::qz::test::Describe(base).c_str(), kRounds,
              ::qz::test::Describe(last).c_str());
  EXPECT_EQ(last.Threads, base.Threads) << "threads";
  EXPECT_EQ(last.Handles, base.Handles) << "descriptors";
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // A sanitizer's shadow of each mapping of the library stays behind it.
  EXPECT_LE(last.WorkingSetKb - base.WorkingSetKb, kResidentToleranceKb) << "resident set, kB";
#endif
}

}  // namespace
