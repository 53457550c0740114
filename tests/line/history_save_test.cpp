// The host saves the HDB files while the line is polled: a save that fails
// (the folder cannot be made) is told in the event list and on channel
// 65422, the stations are polled on, and the next save that can write
// clears the channel.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "diag/cp1250.h"
#include "diag/system_error.h"
#include "line/line_fixture.h"

namespace qz::test {
namespace {

namespace fs = std::filesystem;

constexpr int kWaitMs = 10000;
constexpr std::uint32_t kSave = 65415, kLastSaveFailed = 65422, kFailedSaves = 65423;

class SaveWhilePolling : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lib.Loaded() && lib.outputRequest) << ::dlerror();
    fs::create_directory(folder);
    // Each station starts with a history of its own, so that each has one to save.
    for (int n = 1; n <= 3; ++n) ::qz::testing::WriteFile(HdbFile(n), std::string(500000, static_cast<char>('0' + n)));
    ASSERT_EQ(line.Start(ThreeStationFile({}), {}, {"--no-pace", "--turnaround-ms", "1"}), "");
  }

  std::string HdbFile(int n) const { return (folder / ("LINE" + std::to_string(n) + ".hdb")).string(); }
  double Msgs(int n) const { return line.Real(MsgCounterChannel(n)); }
  int LastSaveFailed() const { return line.Binary(kLastSaveFailed); }
  std::uint32_t FailedSaves() const {
    HostValue v{};
    v.TypeCode = 5;
    lib.getInput(line.h, kFailedSaves, &v);
    return static_cast<std::uint32_t>(v.ValueBytes[0] | v.ValueBytes[1] << 8 | v.ValueBytes[2] << 16 |
                                      v.ValueBytes[3] << 24);
  }
  bool Seen(const std::string& event) const {
    const auto events = line.Events();
    return std::find(events.begin(), events.end(), event) != events.end();
  }
  // Whether every station has had more further requests.
  bool AllPolledOn(double more) {
    double start[4] = {};
    for (int n = 1; n <= 3; ++n) start[n] = Msgs(n);
    return WaitUntil(
        [&] {
          for (int n = 1; n <= 3; ++n) {
            if (Msgs(n) < start[n] + more) return false;
          }
          return true;
        },
        kWaitMs);
  }

  ::qz::testing::TempDir dir;
  const fs::path folder = dir.path() / "hdb";
  ::qz::testing::ScopedEnv root{"QZ_ROOT", dir.path().string()};
  ::qz::testing::ScopedEnv hdb{"QZ_HDB_DIR", folder.string()};
  DriverLibrary lib;
  DriverOnLine line{dir, lib};
};

TEST_F(SaveWhilePolling, AFailedSaveIsToldAndThePollingGoesOn) {
  ASSERT_TRUE(AllPolledOn(3)) << "the line does not run";
  EXPECT_EQ(LastSaveFailed(), 0);

  // A file takes the folder's name: no HDB file can be written.
  fs::rename(folder, dir.path() / "hdb.kept");
  ::qz::testing::WriteFile(folder.string(), "not a folder");
  line.WriteBit(kSave, 1);
  for (int n = 1; n <= 3; ++n) {
    EXPECT_TRUE(Seen(Utf8ToCp1250("HDB: soubor LINE" + std::to_string(n) + ".hdb nelze uložit: ") +
                     SystemErrorText(ENOTDIR)))
        << "station " << n;
  }
  EXPECT_EQ(LastSaveFailed(), 1);
  EXPECT_EQ(FailedSaves(), 3u);
  EXPECT_TRUE(AllPolledOn(5)) << "the line stopped after the failed save";

  fs::remove(folder);
  fs::rename(dir.path() / "hdb.kept", folder);
  line.WriteBit(kSave, 1);
  EXPECT_EQ(LastSaveFailed(), 0);
  EXPECT_EQ(FailedSaves(), 3u);
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(fs::file_size(HdbFile(n)), 500000u) << "station " << n;
  EXPECT_TRUE(AllPolledOn(3));
}

}  // namespace
}  // namespace qz::test
