/*
 * Tests the history read-out plan, the decoding of record times into calendar dates, the in-memory
 * history image of 10-byte records, and the loading and saving of images as per-station .hdb
 * files. The image holds 500000 bytes, so 50000 records, and record i starts at byte 10*i. The
 * HistoryFiles fixture points QZ_HDB_DIR at a per-process temporary folder so that file names
 * resolve there. The last test checks which selections let a record's time become date words.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "history/history_file.h"
#include "history/history_readout.h"
#include "host/driver_state.h"

namespace qz {
namespace {

// One expected read request: the kind byte, the 16-bit item address, and the byte count that the
// request carries as its only data byte.
struct Chunk {
  std::uint32_t kind;
  std::uint16_t item;
  int count;
};

// Plans the read of records u up to t of station 3; a t below u wraps past the last record to
// record 0.
void ExpectPlan(std::int32_t u, std::int32_t t, const std::vector<Chunk>& expected) {
  const auto plan = HistoryReadoutRequests(3, u, t);
  ASSERT_EQ(plan.size(), expected.size()) << u << ".." << t;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    EXPECT_EQ(plan[i].Station, 3);
    EXPECT_EQ(KindByte(plan[i].Kind), expected[i].kind) << i;
    EXPECT_EQ(plan[i].Item, expected[i].item) << i;
    EXPECT_EQ(plan[i].Data.size(), 1u);
    EXPECT_EQ(plan[i].Data.byte(0), expected[i].count) << i;
  }
}

TEST(HistoryReadout, PlansChunksOf192Bytes) {
  // Records 100 to 130 are 300 bytes starting at byte 1000 (0x03E8): one full 192-byte chunk, then
  // 108 bytes from byte 1192 (0x04A8).
  ExpectPlan(100, 130, {{240, 0x03E8, 192}, {240, 0x04A8, 108}});
  // Record 49990 starts at byte 499900 = 0x7A0BC: the bank 7 goes into the kind (240 + 7 = 247)
  // and the low 16 bits into the item. Its 10 records end the image, and the plan then wraps to 2
  // records from byte 0.
  ExpectPlan(49990, 2, {{247, 0xA0BC, 100}, {240, 0x0000, 20}});
  ExpectPlan(49990, 0, {{247, 0xA0BC, 100}});
  // 20 records are 200 bytes, which splits into 192 + 8.
  ExpectPlan(0, 193 / 10 + 1, {{240, 0x0000, 192}, {240, 0x00C0, 8}});
  // A record across the bank boundary is read with the bank of its start.
  ExpectPlan(6553, 6554, {{240, 0xFFFA, 10}});
  // An empty range, a negative start and an end past record 50000 each plan nothing.
  ExpectPlan(7, 7, {});
  ExpectPlan(-1, 5, {});
  ExpectPlan(0, 50001, {});
}

TEST(HistoryTime, CalendarFromSeconds) {
  struct Case {
    std::uint32_t seconds;
    HistoryDate date;
  };
  // Seconds count from 1 Jan 2000 00:00:00. 5097600 s is 59 days, which gives 29 Feb, and 31622400
  // s is the 366 days of 2000.
  for (const Case& c : std::vector<Case>{{0, {1, 1, 2000, 0, 0, 0}},
                                         {5097600, {29, 2, 2000, 0, 0, 0}},
                                         {5184000, {1, 3, 2000, 0, 0, 0}},
                                         {31622400, {1, 1, 2001, 0, 0, 0}},
                                         {36806399, {1, 3, 2001, 23, 59, 59} /* no 29 Feb 2001 */},
                                         {86399, {1, 1, 2000, 23, 59, 59}}}) {
    const HistoryDate d = DecodeHistoryTime(c.seconds);
    EXPECT_EQ(d.Day, c.date.Day) << c.seconds;
    EXPECT_EQ(d.Month, c.date.Month) << c.seconds;
    EXPECT_EQ(d.Year, c.date.Year) << c.seconds;
    EXPECT_EQ(d.Hour, c.date.Hour) << c.seconds;
    EXPECT_EQ(d.Minute, c.date.Minute) << c.seconds;
    EXPECT_EQ(d.Second, c.date.Second) << c.seconds;
  }
}

// The century years: 2100 is no leap year, 2000 and 2104 are; the 32-bit
// count ends in February 2136.
TEST(HistoryTime, GregorianLeapYearsUpToTheEndOfTheCount) {
  struct Case {
    const char* what;
    std::uint32_t seconds;
    HistoryDate date;
  };
  const Case cases[] = {
      {"29 Feb 2000 (400th year)", 5097600, {29, 2, 2000, 0, 0, 0}},
      {"31 Dec 2000 (leap)", 31536000, {31, 12, 2000, 0, 0, 0}},
      {"31 Dec 2000, last second", 31622399, {31, 12, 2000, 23, 59, 59}},
      {"31 Dec 2001 (common)", 63072000, {31, 12, 2001, 0, 0, 0}},
      {"28 Feb 2100", 3160771200u, {28, 2, 2100, 0, 0, 0}},
      {"28 Feb 2100, last second", 3160857599u, {28, 2, 2100, 23, 59, 59}},
      {"1 Mar 2100 (no 29 Feb)", 3160857600u, {1, 3, 2100, 0, 0, 0}},
      {"31 Dec 2100 (common century)", 3187209600u, {31, 12, 2100, 0, 0, 0}},
      {"29 Feb 2104", 3287001600u, {29, 2, 2104, 0, 0, 0}},
      {"last second of the count", 4294967295u, {7, 2, 2136, 6, 28, 15}},
  };
  for (const Case& c : cases) {
    const HistoryDate d = DecodeHistoryTime(c.seconds);
    EXPECT_EQ(std::vector<int>({d.Day, d.Month, d.Year, d.Hour, d.Minute, d.Second}),
              std::vector<int>({c.date.Day, c.date.Month, c.date.Year, c.date.Hour, c.date.Minute, c.date.Second}))
        << c.what;
  }
}

// Every day of the count, against the standard library's civil calendar.
TEST(HistoryTime, EveryDayMatchesTheCivilCalendar) {
  using namespace std::chrono;
  const sys_days epoch = year{2000} / January / 1;
  // s is 64-bit because a 32-bit counter would wrap past 0xFFFFFFFF and the loop would never end.
  // Starting at 43210 s (12:00:10) keeps each sample inside its day, away from midnight.
  for (std::uint64_t s = 43210; s <= 0xFFFFFFFFu; s += 86400) {
    const year_month_day civil(epoch + days(s / 86400));
    const HistoryDate d = DecodeHistoryTime(static_cast<std::uint32_t>(s));
    ASSERT_EQ(std::vector<int>({d.Day, d.Month, d.Year}),
              std::vector<int>({static_cast<int>(unsigned(civil.day())), static_cast<int>(unsigned(civil.month())),
                                int(civil.year())}))
        << s;
  }
}

TEST(HistoryImage, RecordsAndClippedStores) {
  HistoryImage image;
  // Bytes 10 to 19 are record 1: code 0x1234, seconds 1 and value bits 0x3FC00000, each stored
  // little-endian.
  EXPECT_EQ(StoreHistoryBytes(image, 10, std::string("\x34\x12\x01\x00\x00\x00\x00\x00\xC0\x3F", 10)), 10u);
  const HistoryRecord r = ReadHistoryRecord(image, 1);
  EXPECT_EQ(r.Code, 0x1234);
  EXPECT_EQ(r.Seconds, 1u);
  EXPECT_EQ(r.ValueBits, 0x3FC00000u);
  // A store is clipped at the image end: 2 of the 3 bytes fit at 499998, and none fit at 500000.
  EXPECT_EQ(StoreHistoryBytes(image, 499998, "abc"), 2u);
  EXPECT_EQ(StoreHistoryBytes(image, 500000, "abc"), 0u);
  // Record 50000 lies past the image and reads with code 0.
  EXPECT_EQ(ReadHistoryRecord(image, 50000).Code, 0);
}

class HistoryFiles : public ::testing::Test {
 protected:
  HistoryFiles() {
    // The pid in the folder name keeps concurrent test processes apart.
    dir = std::filesystem::temp_directory_path() / ("qz_hdb_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ::setenv("QZ_HDB_DIR", dir.c_str(), 1);
    InitDriverState(state);
    state.Config.DriverName = "DRV";
    state.Config.StationCount = 2;
  }
  ~HistoryFiles() override {
    ::unsetenv("QZ_HDB_DIR");
    std::filesystem::remove_all(dir);
  }
  std::filesystem::path dir;
  DriverState state;
};

TEST_F(HistoryFiles, MissingShortAndWholeFiles) {
  EXPECT_EQ(HistoryFileName(state.Config.DriverName.view(), 2), (dir / "DRV2.hdb").string());
  EXPECT_FALSE(LoadHistory(HdbFilesOf(state), 1));
  {
    std::ofstream f(dir / "DRV1.hdb", std::ios::binary);
    // One byte short of the full image size.
    f << std::string(499999, '\x7F');
  }
  auto shortImage = LoadHistory(HdbFilesOf(state), 1);
  ASSERT_TRUE(shortImage);
  // A short file loads as an all-zero image instead of failing.
  EXPECT_EQ(std::count(shortImage->Bytes.begin(), shortImage->Bytes.end(), 0), 500000);

  HistoryImage image;
  // Marking the first and last byte checks that the save writes all 500000 bytes in order.
  image.Bytes[0] = 1;
  image.Bytes[499999] = 2;
  ASSERT_TRUE(SaveHistory(HdbFilesOf(state), 2, image));
  EXPECT_EQ(std::filesystem::file_size(dir / "DRV2.hdb"), 500000u);
  auto loaded = LoadHistory(HdbFilesOf(state), 2);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->Bytes, image.Bytes);
}

TEST_F(HistoryFiles, SelectedRecordNeedsAUsableSelection) {
  state.History.Query.HistoryStation = 2;
  state.History.Query.HistoryRecordIndex = 3;
  EXPECT_FALSE(UpdateHistoryDateWords(state.History, state.Config.StationCount));  // no image
  state.History.ImageSlot(2) = std::make_unique<HistoryImage>();
  // Offset 32 is the seconds field of record 3 (bytes 30 to 39); 0x01E28500 is 31622400, which is
  // 1 Jan 2001.
  StoreHistoryBytes(*state.History.ImageSlot(2), 32, std::string("\x00\x85\xE2\x01", 4));  // 31622400
  state.History.Query.HistoryBusy = 1;
  // While a read-out is busy, no date words are produced.
  EXPECT_FALSE(UpdateHistoryDateWords(state.History, state.Config.StationCount));
  state.History.Query.HistoryBusy = 0;
  ASSERT_TRUE(UpdateHistoryDateWords(state.History, state.Config.StationCount));
  EXPECT_EQ(state.History.Query.DateWords, (std::array<std::uint16_t, 6>{1, 1, 2001, 0, 0, 0}));
  state.History.Query.HistoryRecordIndex = 50000;
  // Record 50000 and station 3 of 2 both lie outside the range a selection may use.
  EXPECT_FALSE(SelectedHistoryRecord(state.History, state.Config.StationCount));
  state.History.Query.HistoryRecordIndex = 3;
  state.History.Query.HistoryStation = 3;
  EXPECT_FALSE(SelectedHistoryRecord(state.History, state.Config.StationCount));
}

}  // namespace
}  // namespace qz
