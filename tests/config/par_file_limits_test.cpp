// What the load refuses to read as a parameter file, and what it still
// reads: the refusal reaches the log and the load's report, and the fullest
// file a line can have loads well below the size limit.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "config/par_file.h"
#include "diag/texts.h"
#include "par_fixture.h"
#include "support/odd_files.h"
#include "support/temp_dir.h"
#include "support/watchdog.h"

namespace qz::test {
namespace {

struct RefusalCase {
  const char* Name;
  std::function<std::string(const std::filesystem::path&)> Make;
  std::string Reason;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.Name; }

class ParFileRefusal : public ParFileFixture, public ::testing::WithParamInterface<RefusalCase> {};

// The load runs in a child that is killed after a generous bound: a load that
// waits for a FIFO's writer fails the test instead of hanging it.
TEST_P(ParFileRefusal, IsLoggedAndReportedWithTheOpenError) {
  const RefusalCase& c = GetParam();
  const std::string path = c.Make(dir_);
  const ChildOutcome child = RunInChild([&] {
    InitDriverState(state);
    state.Config.DriverName = "TEST";
    state.Config.ParFileName = path;
    state.Log.Enable("TEST");
    const bool loaded = LoadParameterFile(state.Config, state.Log, window.get(), &report);
    return std::string(loaded ? "loaded" : "") + Error() + "\n" + report.Unreadable;
  });
  ASSERT_TRUE(child.Ended) << "the load did not end within " << kChildBoundSeconds << " s";
  const std::string openError = (std::string(text::kParFileOpenError) + path).substr(0, 80);
  EXPECT_EQ(child.Out, openError + "\n" + c.Reason);
  const std::string log = ::qz::testing::ReadFile((dir_ / "QZDRK485_TEST.LOG").string());
  EXPECT_NE(log.find("LoadParameterFile : " + c.Reason + "\r\n"), std::string::npos) << Cp1250ToUtf8(log);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ParFileRefusal,
    ::testing::Values(
        RefusalCase{"Fifo", [](const auto& d) { return MakeFifo(d / "fifo.par"); },
                    std::string(text::kEvtParFileNotRegular)},
        RefusalCase{"EndlessDevice", [](const auto&) { return std::string(kEndlessDevice); },
                    std::string(text::kEvtParFileNotRegular)},
        RefusalCase{"TooLarge", [](const auto& d) { return MakeSparseFile(d / "big.par", kMaxParFileBytes + 1); },
                    Cp("Parametrický soubor je příliš velký (16777217 B, nejvýše 16777216 B)")},
        RefusalCase{"NameTooLong", [](const auto& d) { return PathOfLength(d, kMaxParFileName + 1); },
                    Cp("Cesta k parametrickému souboru je příliš dlouhá (více než 255 znaků)")}),
    [](const auto& p) { return std::string(p.param.Name); });

TEST_F(ParFileFixture, AFileOfExactlyTheLimitIsRead) {
  // All zero bytes: read to its end, then no group in it.
  EXPECT_FALSE(LoadPath(MakeSparseFile(dir_ / "limit.par", kMaxParFileBytes)));
  EXPECT_EQ(Error(), Cp("Chybí definice skupiny [COM]"));
  EXPECT_EQ(report.Unreadable, "");
}

// 100 stations with every table at its largest, and every one of the 65535
// host channels on a QQ line of its own, each line with a comment.
std::string FullestFile() {
  auto numbers = [](int count) {
    std::string s;
    for (int i = 1; i <= count; ++i) s += " " + std::to_string(i);
    return s;
  };
  const std::string comment = "  { a note on what this line is for }\r\n";
  std::string file = kComGroup + kGlobalGroup;
  int channel = 1;
  for (int n = 1; n <= 100; ++n) {
    std::string st = "[STATION]" + comment + "  ADDRESS " + std::to_string(n) + comment + "  RETRANSLATION 0" +
                     comment + "  NAME \" " + std::string(78, 'N') + "\"" + comment;
    for (const char* k : {"NUM_BINAR_IN 96", "NUM_BINAR_OUT 96", "NUM_ANALOG_IN 64", "NUM_COUNTER_IN 48",
                          "NUM_MEMORY_IN 45", "NUM_MEMORY_OUT 100", "DEF_ANALOG_IN_ADDR FROM_GLOBAL",
                          "PHONE D0601234567"}) {
      st += std::string("  ") + k + comment;
    }
    st += "  BINAR_IN_XOR" + numbers(96) + "\r\n  BINAR_OUT_XOR" + numbers(96) + "\r\n";
    st += "  DEF_MEMORY_IN\r\n    ARRAY\r\n";
    for (int i = 1; i <= 100; ++i) st += "    " + std::to_string(i) + " $0300 REAL" + comment;
    st += "  DEF_MEMORY_END\r\n  DEF_MEMORY_OUT\r\n";
    for (int i = 1; i <= 100; ++i) st += "    " + std::to_string(i) + " $0400 WORD" + comment;
    st += "  DEF_MEMORY_END\r\n  DEF_COUNTER_IN\r\n";
    for (int i = 1; i <= 48; ++i) st += "    " + std::to_string(i) + " HOUR 0.01 0" + comment;
    st += "  DEF_COUNTER_END\r\n  ANALOG_LIMITS\r\n";
    for (int i = 1; i <= 64; ++i) st += "    " + std::to_string(i) + " 0.0 5.0 0.0" + comment;
    st += "  ANALOG_LIMITS_END\r\n  ORIGINAL_CHANNELS\r\n";
    for (; channel <= 65535 * n / 100; ++channel) {
      st += "  QQ READ " + std::to_string(channel) + " 1 1 1 REAL" + comment;
    }
    file += st + "END\r\n";
  }
  return file;
}

TEST_F(ParFileFixture, TheFullestFileALineCanHaveLoadsFarBelowTheLimit) {
  const std::string file = FullestFile();
  ::testing::Test::RecordProperty("bytes", std::to_string(file.size()));
  EXPECT_LT(file.size(), kMaxParFileBytes / 2);
  ASSERT_TRUE(Load(file)) << Cp1250ToUtf8(Error());
  EXPECT_EQ(state.Config.StationCount, 100);
}

}  // namespace
}  // namespace qz::test
