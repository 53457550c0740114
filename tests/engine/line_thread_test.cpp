// The communication thread on a real pty: started by Init, polling the
// configured station, counting its silence, and stopped promptly by Done.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "config/par_fixture.h"
#include "diag/cp1250.h"
#include "diag/window_model.h"
#include "host/driver_handle.h"
#include "host/lifecycle.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"

namespace qz {
namespace {

// Each test gets a temp dir, a pty bound to port 1 and a fresh handle; TearDown calls DoneInstance
// before DisposeInstance, so a running line thread stops before its handle is freed.
class LineThread : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    pty.BindToPort(1);
  }
  void TearDown() override {
    if (h) {
      DoneInstance(*h);
      DisposeInstance(h);
    }
    ::unsetenv("QZ_COM1");
  }

  // Rewrites the same line.par on each call, so a second Start restarts from the same file; the
  // path goes in with its length.
  bool Start(const std::string& par) {
    const std::string path = dir.file("line.par");
    testing::WriteFile(path, par);
    char message[256] = "LINE";
    return InitFromHost(*h, static_cast<std::int32_t>(path.size()), path.c_str(), message, 1);
  }

  // The line thread writes the state while tests read it, so every read goes through the handle's
  // lock.
  template <class F>
  auto Locked(F f) {
    std::lock_guard guard(h->Lock);
    return f(*h->State);
  }

  // Members are built in order: dir exists before the environment variables name its path, and is
  // destroyed after they are restored.
  testing::TempDir dir;
  testing::ScopedEnv root{"QZ_ROOT", dir.path().string()};
  testing::ScopedEnv hdb{"QZ_HDB_DIR", dir.path().string()};
  test::PtyPair pty;
  DriverHandle* h = MakeDriverInstance();
};

// A 0.2 s answer time and no RTS lead or lag make a silent station time out several times a
// second, so the timeout test's 5 s wait easily sees two.
std::string FastFile() {
  using test::With;
  std::string par = test::ValidFile();
  par = With(par, "ANSWER_TIME 1.5", "ANSWER_TIME 0.2");
  par = With(par, "RTS_TIME_ON 5", "RTS_TIME_ON 0");
  return With(par, "RTS_TIME_OFF 6", "RTS_TIME_OFF 0");
}

TEST_F(LineThread, InitStartsPollingTheStation) {
  ASSERT_TRUE(Start(FastFile()));
  EXPECT_EQ(h->Running, 1);
  // Nine bytes reach offset 6: prefix at 0–1, retranslation at 2, 'Y' at 4 and the address at 6.
  const std::string frame = pty.Receive(9, 3000);
  ASSERT_GE(frame.size(), 9u);
  EXPECT_EQ(frame.substr(0, 2), "\x10\x02") << "the request starts with the prefix";
  EXPECT_EQ(static_cast<unsigned char>(frame[2]), 0) << "direct form: the retranslation byte first";
  EXPECT_EQ(frame[4], 'Y');
  EXPECT_EQ(static_cast<unsigned char>(frame[6]), 5) << "the station's address";
}

TEST_F(LineThread, SilentStationIsCountedAndShownInTheEventList) {
  ASSERT_TRUE(Start(FastFile()));
  // Two timeouts are needed, and the count is read under the lock.
  ASSERT_TRUE(test::WaitUntil([&] { return Locked([](DriverState& s) { return s.Config.Station(1).TimeoutCount; }) >= 2; },
                              5000));
  const auto events = h->Window->Snapshot().EventList;
  bool seen = false;
  // Events are stored in CP1250, so they are converted before the UTF-8 search.
  for (const auto& e : events) seen |= Cp1250ToUtf8(e).find(" - překročení času (") != std::string::npos;
  EXPECT_TRUE(seen);
  EXPECT_GE(Locked([](DriverState& s) { return s.Engine.ErrorCount.value(); }), 1.0);
}

TEST_F(LineThread, DoneReturnsPromptlyWhileTheLineIsBusy) {
  ASSERT_TRUE(Start(FastFile()));
  // Waiting for the first frame means Done arrives while the thread awaits an answer.
  pty.Receive(9, 3000);
  const auto start = std::chrono::steady_clock::now();
  DoneInstance(*h);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::seconds(1));
  EXPECT_EQ(h->Running, 0);
  EXPECT_EQ(h->Thread, nullptr);
  EXPECT_FALSE(h->Port->Active());
}

TEST_F(LineThread, ASecondInitRestartsTheLine) {
  ASSERT_TRUE(Start(FastFile()));
  pty.Receive(9, 3000);
  // The second Start comes with no Done in between.
  ASSERT_TRUE(Start(FastFile()));
  EXPECT_EQ(h->Running, 1);
  EXPECT_NE(h->Thread, nullptr);
  EXPECT_GE(pty.Receive(9, 3000).size(), 9u) << "the new thread polls";
}

// The first refresh comes a second after the start; the lines are read
// from the snapshot that showed it, as the window shows them.
TEST_F(LineThread, StatisticsLinesAreRefreshed) {
  ASSERT_TRUE(Start(FastFile()));
  WindowView v;
  const auto line = [&](StatusLine l) { return Cp1250ToUtf8(v.StatusLines[static_cast<std::size_t>(l)]); };
  // Keeps the matching snapshot in v, so the later checks read the same refresh.
  ASSERT_TRUE(test::WaitUntil(
      [&] {
        v = h->Window->Snapshot();
        return line(StatusLine::Idle).starts_with("Hlavní thread: ");
      },
      30000));
  EXPECT_EQ(line(StatusLine::Transmit), "Nevyřízených požadavků: čtení: 0, zápis: 0");
  EXPECT_TRUE(line(StatusLine::Packet).starts_with("Kom.zpráv: Vysláno: ")) << line(StatusLine::Packet);
  EXPECT_TRUE(line(StatusLine::Mem).starts_with("Alokovaná pamět: ")) << line(StatusLine::Mem);
}

}  // namespace
}  // namespace qz
