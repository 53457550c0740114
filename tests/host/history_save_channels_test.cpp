// A history save that fails is told in the event list and the log with the
// file and the system's reason, shows on the host's channels 65422 (the
// last save failed) and 65423 (failed saves), and is tried again at the next
// save and at DisposeDriver.

#include <cerrno>
#include <filesystem>

#include "diag/cp1250.h"
#include "diag/system_error.h"
#include "host/host_fixture.h"

namespace qz::test {
namespace {

namespace fs = std::filesystem;
using ::qz::testing::ReadFile;
using ::qz::testing::ScopedEnv;
using ::qz::testing::WriteFile;

constexpr std::uint32_t kSave = 65415, kLastSaveFailed = 65422, kFailedSaves = 65423;

std::unique_ptr<HistoryImage> Image(std::uint8_t seed) {
  auto image = std::make_unique<HistoryImage>();
  for (std::size_t i = 0; i < image->Bytes.size(); ++i) image->Bytes[i] = static_cast<std::uint8_t>(seed + i * 3);
  return image;
}

std::string Content(const HistoryImage& image) { return std::string(image.Bytes.begin(), image.Bytes.end()); }

class FailedSaves : public HostData {
 protected:
  void SetUp() override {
    Load(StationGroup("ST1", 7, "  ORIGINAL_CHANNELS\r\n") + StationGroup("ST2", 8, "  ORIGINAL_CHANNELS\r\n"));
    S().Log.SetFileName(dir.file("driver.log"));
    S().Log.Enable("TEST");
    S().History.ImageSlot(1) = Image(1);
    S().History.ImageSlot(2) = Image(2);
    ClearEvents();
  }

  int LastSaveFailed() { return Get(kLastSaveFailed, kTypeBool).ValueBytes[0]; }
  std::uint32_t FailedCount() { return GetU32(Get(kFailedSaves, kTypeCardinal)); }
  void Save() { Put(kSave, kTypeBool, 1); }
  std::string Log() const { return ReadFile(dir.file("driver.log")); }
  std::string SavedEvent(int station, int code) const {
    return Utf8ToCp1250("HDB: soubor TEST" + std::to_string(station) + ".hdb nelze uložit: ") + SystemErrorText(code);
  }
  const HistoryImage& ImageOf(int n) { return *S().History.Image(n); }
};

TEST_F(FailedSaves, ChannelsReadNothingFailedBeforeAnySave) {
  EXPECT_EQ(Bytes(Get(kLastSaveFailed, kTypeBool)), (std::vector<std::uint8_t>{0, kSentinel, kSentinel, kSentinel, kSentinel,
                                                                             kSentinel, kSentinel, kSentinel}));
  EXPECT_EQ(FailedCount(), 0u);
  EXPECT_TRUE(Untouched(Get(kLastSaveFailed, kTypeDouble))) << "read with its own type code only";
  EXPECT_TRUE(Untouched(Get(kFailedSaves, kTypeWord)));
  Put(kLastSaveFailed, kTypeBool, 1);
  Put(kFailedSaves, kTypeCardinal, 9);
  EXPECT_EQ(LastSaveFailed(), 0) << "the host cannot write them";
  EXPECT_EQ(FailedCount(), 0u);
}

// The HDB folder cannot be made (a file has its name): every save fails,
// with the same reason each time, until the folder is there.
TEST_F(FailedSaves, AFolderThatCannotBeMadeFailsEverySaveUntilItIsThere) {
  const fs::path folder = dir.path() / "hdb";
  WriteFile(folder.string(), "a file, not a folder");
  ScopedEnv hdb("QZ_HDB_DIR", folder.string());
  Save();
  EXPECT_EQ(Events(), (std::vector<std::string>{SavedEvent(1, ENOTDIR), SavedEvent(2, ENOTDIR)}));
  for (int n : {1, 2}) {
    EXPECT_NE(Log().find("save failed: " + (folder / ("TEST" + std::to_string(n) + ".hdb")).string() + ": "),
              std::string::npos)
        << Log();
  }
  EXPECT_NE(Log().find(SystemErrorText(ENOTDIR)), std::string::npos) << Log();
  EXPECT_EQ(LastSaveFailed(), 1);
  EXPECT_EQ(FailedCount(), 2u);

  ClearEvents();
  Save();  // tried again
  EXPECT_EQ(Events().size(), 2u);
  EXPECT_EQ(LastSaveFailed(), 1);
  EXPECT_EQ(FailedCount(), 4u);

  fs::remove(folder);
  fs::create_directory(folder);
  ClearEvents();
  Save();
  EXPECT_TRUE(Events().empty());
  EXPECT_EQ(LastSaveFailed(), 0) << "the last save succeeded";
  EXPECT_EQ(FailedCount(), 4u) << "the count keeps the failures";
  EXPECT_EQ(ReadFile((folder / "TEST1.hdb").string()), Content(ImageOf(1)));
  EXPECT_EQ(ReadFile((folder / "TEST2.hdb").string()), Content(ImageOf(2)));
}

// One station's file cannot be replaced (a folder has its name): the
// channel reads 1 although the other station saved.
TEST_F(FailedSaves, OneStationFailingIsEnoughToShow) {
  fs::create_directories(dir.path() / "TEST2.hdb" / "in-the-way");
  Save();
  EXPECT_EQ(Events(), std::vector<std::string>{SavedEvent(2, EISDIR)});
  EXPECT_EQ(ReadFile(dir.file("TEST1.hdb")), Content(ImageOf(1)));
  EXPECT_EQ(LastSaveFailed(), 1);
  EXPECT_EQ(FailedCount(), 1u);

  fs::remove_all(dir.path() / "TEST2.hdb");
  Save();
  EXPECT_EQ(LastSaveFailed(), 0);
  EXPECT_EQ(ReadFile(dir.file("TEST2.hdb")), Content(ImageOf(2)));
}

// DisposeDriver saves once more: a file that failed before is written then,
// and one that fails then is told in the log (the window has gone).
TEST_F(FailedSaves, DisposeDriverTriesAgainAndTellsTheLog) {
  fs::create_directories(dir.path() / "TEST2.hdb" / "in-the-way");
  Save();
  ASSERT_EQ(LastSaveFailed(), 1);
  fs::remove_all(dir.path() / "TEST1.hdb");
  const std::string second = Content(ImageOf(2));
  fs::remove_all(dir.path() / "TEST2.hdb");
  fs::create_directories(dir.path() / "TEST1.hdb" / "in-the-way");
  DisposeInstance(h);
  h = nullptr;
  EXPECT_EQ(ReadFile(dir.file("TEST2.hdb")), second) << "tried again at the end";
  EXPECT_NE(Log().find("save failed: " + dir.file("TEST1.hdb") + ": rename to " + dir.file("TEST1.hdb") + ": " +
                       SystemErrorText(EISDIR)),
            std::string::npos)
      << Log();
}

}  // namespace
}  // namespace qz::test
