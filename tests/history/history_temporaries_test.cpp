// The temporary files of HDB saves: named after the process, the instance
// and the save, removed only when provably stale, and never in the way of
// another instance or process saving the same file.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "history/file_replace.h"
#include "history/history_file.h"
#include "host/driver_state.h"
#include "support/temp_dir.h"

namespace qz {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;

HistoryImage Image(std::uint8_t seed) {
  HistoryImage image;
  for (std::size_t i = 0; i < image.Bytes.size(); ++i) image.Bytes[i] = static_cast<std::uint8_t>(seed + i * 13);
  return image;
}

std::string Bytes(const HistoryImage& image) { return std::string(image.Bytes.begin(), image.Bytes.end()); }

std::vector<std::string> TemporaryFiles(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".tmp") names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A process that has ended and been reaped: its id names no process.
std::uint32_t EndedProcess() {
  // The child exits at once and waitpid reaps it, so the returned id belonged to a process that
  // has ended; the cast gives the 32-bit form that the temporary-name functions take.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return static_cast<std::uint32_t>(child);
}

// A process that runs until it is let go.
class RunningProcess {
 public:
  // The child blocks on reading the pipe until the parent closes its write end. The child closes
  // its own copy of the write end first; otherwise that read would never see end of file and the
  // child would never exit.
  RunningProcess() {
    if (::pipe(pipe_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(pipe_[1]);
      char c;
      // read returns 0 at end of file and 1 if a byte arrives; only a failing read (below 0) loops
      // again.
      while (::read(pipe_[0], &c, 1) < 0) {
      }
      ::_exit(0);
    }
    ::close(pipe_[0]);
  }
  // Ending the child in the destructor reaps it even when a test returns early.
  ~RunningProcess() { End(); }
  std::uint32_t Pid() const { return static_cast<std::uint32_t>(pid_); }
  // Closing the write end lets the child's read return and the child exit, and waitpid then reaps
  // it. Setting pid_ to -1 makes a second call, such as the destructor's after an explicit End, do
  // nothing.
  void End() {
    if (pid_ <= 0) return;
    ::close(pipe_[1]);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  int pipe_[2] = {-1, -1};
  pid_t pid_ = -1;
};

// Two states with the same driver name and log file differ only in InstanceNumber (1 and 2), so
// they stand for two instances in one process. Members are built in declaration order, so the temp
// folder exists before QZ_HDB_DIR points at it.
class Temporaries : public ::testing::Test {
 protected:
  Temporaries() {
    for (DriverState* s : {&state, &other}) {
      InitDriverState(*s);
      s->Config.DriverName = "DRV";
      s->Log.SetFileName(dir.file("driver.log"));
      s->Log.Enable("DRV");
    }
    state.InstanceNumber = 1;
    other.InstanceNumber = 2;
  }

  std::string Name(int station = 1) const { return HistoryFileName("DRV", station); }
  // Builds a temporary name for any process id, instance and save number; the instance defaults to
  // 1 and the save to 5.
  std::string Leftover(int station, std::uint32_t pid, int instance = 1, int save = 5) const {
    return TemporaryNameFor(Name(station), pid, static_cast<std::uint32_t>(instance), static_cast<std::uint64_t>(save));
  }
  std::string BaseName(const std::string& path) const { return fs::path(path).filename().string(); }

  testing::TempDir dir;
  testing::ScopedEnv hdb{"QZ_HDB_DIR", dir.path().string()};
  DriverState state;
  DriverState other;
};

TEST_F(Temporaries, EachSaveTakesANameOfItsProcessInstanceAndNumber) {
  const std::string bytes = Bytes(Image(1));
  const ReplaceResult first = ReplaceFile(Name(), bytes, {}, 7);
  const ReplaceResult second = ReplaceFile(Name(), bytes, {}, 7);
  const ReplaceResult third = ReplaceFile(Name(), bytes, {}, 8);
  ASSERT_TRUE(first.Ok && second.Ok && third.Ok);
  const std::string pid = std::to_string(::getpid());
  // Each regex metacharacter in the file name is escaped, so the dot in "DRV1.hdb" matches only a
  // dot. The name must then be followed by this process's id, 7 or 8, a decimal number and ".tmp".
  const std::regex shape(std::regex_replace(Name(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") + "\\." + pid +
                         R"(\.(7|8)\.\d+\.tmp)");
  for (const ReplaceResult* r : {&first, &second, &third}) {
    EXPECT_TRUE(std::regex_match(r->Temporary, shape)) << r->Temporary;
    std::uint32_t found = 0;
    EXPECT_TRUE(IsTemporaryNameOf(Name(), BaseName(r->Temporary), found)) << r->Temporary;
    EXPECT_EQ(found, static_cast<std::uint32_t>(::getpid()));
  }
  // first and second share the process and the number 7, so only the trailing number can tell them
  // apart.
  EXPECT_NE(first.Temporary, second.Temporary);
  EXPECT_NE(second.Temporary, third.Temporary);
  EXPECT_EQ(TemporaryFiles(dir.path()), std::vector<std::string>{});
}

TEST_F(Temporaries, OnlyTheFilesTemporaryNamesAreTakenForIt) {
  struct Case {
    const char* name;
    bool taken;
    std::uint32_t pid;
  };
  // A name is taken only when exactly three plain decimal fields and a lowercase ".tmp" follow the
  // exact file name. Signs, letters, empty fields, two or four fields, a suffix, another prefix
  // and an id of 99999999999, too big for 32 bits, are all refused.
  const Case cases[] = {
      {"DRV1.hdb.4711.2.15.tmp", true, 4711},
      {"DRV1.hdb.1.0.0.tmp", true, 1},
      {"DRV1.hdb.tmp", false, 0},             // an older driver's: whose, nobody knows
      {"DRV1.hdb.4711.15.tmp", false, 0},
      {"DRV1.hdb.4711.2.15.16.tmp", false, 0},
      {"DRV1.hdb.47x1.2.15.tmp", false, 0},
      {"DRV1.hdb.-4711.2.15.tmp", false, 0},
      {"DRV1.hdb.+4711.2.15.tmp", false, 0},
      {"DRV1.hdb..2.15.tmp", false, 0},
      {"DRV1.hdb.4711.2.15.tmp.bak", false, 0},
      {"DRV1.hdb.4711.2.15.TMP", false, 0},
      {"DRV1.hdb.99999999999.2.15.tmp", false, 0},
      {"DRV11.hdb.4711.2.15.tmp", false, 0},  // another station's
      {"XDRV1.hdb.4711.2.15.tmp", false, 0},
      {"DRV1.hdb", false, 0},
  };
  for (const Case& c : cases) {
    std::uint32_t pid = 0;
    EXPECT_EQ(IsTemporaryNameOf(Name(), c.name, pid), c.taken) << c.name;
    if (c.taken) {
      EXPECT_EQ(pid, c.pid) << c.name;
    }
  }
}

// Leftovers of processes that ended go, and so do this process's that no
// save writes; a running process's, an older driver's and another file's
// stay. The load of a station's file cleans its leftovers too.
TEST_F(Temporaries, StaleLeftoversGoAndARunningProcesssStay) {
  RunningProcess running;
  ASSERT_GT(running.Pid(), 0u);
  const std::uint32_t ended = EndedProcess();
  const auto self = static_cast<std::uint32_t>(::getpid());
  const std::string deadOne = Leftover(1, ended);
  const std::string liveOne = Leftover(1, running.Pid());
  // This name has the test's own process id but instance 9 and save 999999, a name that no save
  // here comes near.
  const std::string ownOne = Leftover(1, self, 9, 999999);
  // This name has no fields, so it is never taken as a temporary of DRV1.hdb and survives every
  // clean-up.
  const std::string olderDrivers = Name(1) + ".tmp";
  // This is station 2's name with an ended process, so station 1's save leaves it; clean-up works
  // per file.
  const std::string otherStations = Leftover(2, ended);
  for (const std::string& f : {deadOne, liveOne, ownOne, olderDrivers, otherStations}) WriteFile(f, "half");

  ASSERT_TRUE(SaveHistory(HdbFilesOf(state), 1, Image(1)));
  EXPECT_FALSE(fs::exists(deadOne)) << "its process has ended";
  EXPECT_FALSE(fs::exists(ownOne)) << "no save of this process writes it";
  EXPECT_TRUE(fs::exists(liveOne)) << "its process runs";
  EXPECT_TRUE(fs::exists(olderDrivers));
  EXPECT_TRUE(fs::exists(otherStations)) << "another file's";

  // Station 2 has no history file here, yet loading it still removes that station's stale
  // leftovers.
  LoadHistory(HdbFilesOf(state), 2);
  EXPECT_FALSE(fs::exists(otherStations)) << "the load cleans its file's leftovers";

  // Once the process is reaped, its id names no running process, so the next save removes liveOne.
  running.End();
  ASSERT_TRUE(SaveHistory(HdbFilesOf(state), 1, Image(1)));
  EXPECT_FALSE(fs::exists(liveOne)) << "its process has ended since";
  EXPECT_EQ(TemporaryFiles(dir.path()), std::vector<std::string>{BaseName(olderDrivers)});
  EXPECT_EQ(ReadFile(Name(1)), Bytes(Image(1)));
}

// Another instance of the process saves the same file while a save is
// half written: its clean-up leaves the running save's file alone, and both
// saves complete; the later rename wins.
TEST_F(Temporaries, AnotherInstancesSaveLeavesARunningSaveAlone) {
  // The name is worked out before the save begins, so the probe can check that the save in
  // progress really wrote it.
  const std::string running = NextTemporaryNameFor(Name(), state.InstanceNumber);
  bool nested = false;
  bool otherSaved = false;
  // The probe acts at the first Write step only; the flag stops later Write steps from starting
  // the other instance's save again. RemoveStaleTemporaries returning 0 shows that the
  // half-written file is not taken as stale. The outer save renames last, so Image(1) is the final
  // content.
  const bool saved = SaveHistory(HdbFilesOf(state), 1, Image(1), [&](ReplaceStep step) {
    if (step == ReplaceStep::Write && !nested) {
      nested = true;
      EXPECT_TRUE(fs::exists(running));
      EXPECT_EQ(RemoveStaleTemporaries(Name()), 0);
      otherSaved = SaveHistory(HdbFilesOf(other), 1, Image(2));
      EXPECT_TRUE(fs::exists(running)) << "the other save removed the running one's file";
    }
    return ProbeAction::Continue;
  });
  EXPECT_TRUE(otherSaved);
  EXPECT_TRUE(saved);
  EXPECT_EQ(ReadFile(Name()), Bytes(Image(1)));
  EXPECT_EQ(TemporaryFiles(dir.path()), std::vector<std::string>{});
}

// Two instances of one process and a second process save one station's
// file over and over while a reader reads it: every save succeeds and every
// read sees one whole image.
TEST_F(Temporaries, InstancesAndProcessesSavingOneFileNeverTearIt) {
  constexpr int kRounds = 120;
  const HistoryImage first = Image(1), second = Image(2), third = Image(3), start = Image(4);
  ASSERT_TRUE(SaveHistory(HdbFilesOf(state), 1, start));
  DriverState elsewhere;
  InitDriverState(elsewhere);
  elsewhere.Config.DriverName = "DRV";
  // Instance 1 in a different process, so the temporary names still differ by process id.
  elsewhere.InstanceNumber = 1;  // the same number in another process

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child saves the third image kRounds times and reports any failure through its exit status.
  if (child == 0) {
    int failed = 0;
    for (int i = 0; i < kRounds; ++i) failed += SaveHistory(HdbFilesOf(elsewhere), 1, third) ? 0 : 1;
    ::_exit(failed == 0 ? 0 : 1);
  }

  std::atomic<int> failedSaves{0};
  std::atomic<bool> done{false};
  auto saver = [&](DriverState& s, const HistoryImage& image) {
    for (int i = 0; i < kRounds; ++i) {
      if (!SaveHistory(HdbFilesOf(s), 1, image)) ++failedSaves;
    }
  };
  int reads = 0, badReads = 0;
  std::size_t badSize = 0;
  // The reader checks every read against the four images and keeps the size of the first read that
  // matches none. reads, badReads and badSize are plain ints, read only after join.
  std::thread reader([&] {
    const std::string candidates[] = {Bytes(first), Bytes(second), Bytes(third), Bytes(start)};
    while (!done) {
      const std::string content = ReadFile(Name());
      ++reads;
      if (std::find(std::begin(candidates), std::end(candidates), content) == std::end(candidates)) {
        if (badReads++ == 0) badSize = content.size();
      }
    }
  });
  std::thread a(saver, std::ref(state), std::cref(first));
  std::thread b(saver, std::ref(other), std::cref(second));
  a.join();
  b.join();
  int status = 0;
  ::waitpid(child, &status, 0);
  // done is set only after both threads and the child have finished, so the reader overlaps every
  // save.
  done = true;
  reader.join();

  EXPECT_EQ(failedSaves, 0) << testing::ReadFile(dir.file("driver.log")).substr(0, 2000);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save of the other process failed";
  EXPECT_EQ(badReads, 0) << "of " << reads << " reads; the first had " << badSize << " bytes";
  EXPECT_GT(reads, 0);
  EXPECT_EQ(TemporaryFiles(dir.path()), std::vector<std::string>{});
  const std::string last = ReadFile(Name());
  // start cannot be the last content, because every later save replaced it.
  EXPECT_TRUE(last == Bytes(first) || last == Bytes(second) || last == Bytes(third));
}

}  // namespace
}  // namespace qz
