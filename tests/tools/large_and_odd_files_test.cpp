// The readers on what is no file of theirs (a FIFO without a writer, a
// device that never ends, a file far larger than any they read) and on a
// log larger than what they hold at a time. Each refusal comes at once, with
// a clear message and a non-zero status; the tools run under a watchdog, so
// one that waits or reads without end fails instead of hanging the run.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "cuc_file.h"
#include "follow.h"
#include "hdb_file.h"
#include "log_lines.h"
#include "support/odd_files.h"
#include "support/temp_dir.h"
#include "support/watchdog.h"

namespace {

using namespace qz::readers;
using qz::test::ChildOutcome;
using qz::test::RunProgram;

constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;

struct OddCase {
  const char* Name;
  std::vector<std::string> Options;  // before the file
  std::function<std::string(const std::filesystem::path&)> Make;
  const char* Message;  // on stderr
};

void PrintTo(const OddCase& c, std::ostream* os) { *os << c.Name; }

std::string Fifo(const std::filesystem::path& d) { return qz::test::MakeFifo(d / "fifo"); }
std::string Endless(const std::filesystem::path&) { return qz::test::kEndlessDevice; }
std::function<std::string(const std::filesystem::path&)> Sparse(std::uint64_t size) {
  return [size](const std::filesystem::path& d) { return qz::test::MakeSparseFile(d / "sparse", size); };
}

constexpr const char* kNotRegular = "not a regular file";

class OddFiles : public ::testing::TestWithParam<OddCase> {};

TEST_P(OddFiles, AreRefusedAtOnceWithAClearMessage) {
  const OddCase& c = GetParam();
  const qz::testing::TempDir dir;
  const std::string file = c.Make(dir.path());
  std::vector<std::string> argv = c.Options;
  argv.push_back(file);
  const ChildOutcome r = RunProgram(argv);
  ASSERT_TRUE(r.Ended) << c.Name << " did not end within " << qz::test::kChildBoundSeconds << " s";
  EXPECT_EQ(r.Exit, 1) << r.Err;
  EXPECT_NE(r.Err.find(file + ": " + c.Message), std::string::npos) << r.Err;
  EXPECT_EQ(r.Out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Readers, OddFiles,
    ::testing::Values(
        OddCase{"HdbFifo", {QZ_HDB_TOOL}, Fifo, kNotRegular},
        OddCase{"HdbEndlessDevice", {QZ_HDB_TOOL}, Endless, kNotRegular},
        OddCase{"HdbFarTooLarge", {QZ_HDB_TOOL}, Sparse(kHdbMaxFileBytes + 1), "too large: 5000001 bytes"},
        OddCase{"HdbOneGiB", {QZ_HDB_TOOL}, Sparse(kGiB), "too large: 1073741824 bytes"},
        OddCase{"CucFifo", {QZ_CUC_TOOL}, Fifo, kNotRegular},
        OddCase{"CucEndlessDevice", {QZ_CUC_TOOL}, Endless, kNotRegular},
        OddCase{"CucFarTooLarge", {QZ_CUC_TOOL}, Sparse(kCucMaxFileBytes + 1), "too large: 163681 bytes"},
        OddCase{"LogFifo", {QZ_LOG_TOOL}, Fifo, kNotRegular},
        OddCase{"LogEndlessDevice", {QZ_LOG_TOOL}, Endless, kNotRegular},
        // A log has no size limit; a GiB without one log line is no log.
        OddCase{"LogOneGiBOfZeros", {QZ_LOG_TOOL}, Sparse(kGiB), "not a driver log: no line in its first 1048576"},
        OddCase{"LogFollowFifo", {QZ_LOG_TOOL, "--follow"}, Fifo, kNotRegular},
        OddCase{"LogFollowEndlessDevice", {QZ_LOG_TOOL, "--follow"}, Endless, kNotRegular}),
    [](const auto& p) { return std::string(p.param.Name); });

TEST(OddFiles, ALogsParameterFileIsRefusedAsTheDriverRefusesIt) {
  const qz::testing::TempDir dir;
  const std::string log = dir.file("QZDRK485_A.LOG");
  qz::testing::WriteFile(log, "10.12.2026 13:56:55 ExtractDATA : DecodeMess = 0\r\n");
  const std::string par = qz::test::MakeFifo(dir.path() / "fifo.par");
  const ChildOutcome r = RunProgram({QZ_LOG_TOOL, "--par", par, log});
  ASSERT_TRUE(r.Ended);
  EXPECT_EQ(r.Exit, 1);
  EXPECT_NE(r.Err.find("Nelze otevřít parametrický soubor " + par + ": Parametrický soubor není obyčejný soubor"),
            std::string::npos)
      << r.Err;
}

// One request sent to station 5 and its hex dump: one "sent" event.
const std::string kRequest =
    "10.12.2026 13:00:00 CodeMess : STadr:005 typ:000\r\n"
    "10.12.2026 13:00:00 Transmit Message : \r\n"
    "10.12.2026 13:00:00 Hex Dump : 10 02 00 07 59 01 05 01 42 0F 16 10 03 \r\n"
    "10.12.2026 13:00:00 RTS ON : END\r\n";

std::string WriteLog(const std::string& path, std::size_t requests) {
  std::ofstream out(path, std::ios::binary);
  for (std::size_t i = 0; i < requests; ++i) out << kRequest;
  return path;
}

TEST(LargeLog, IsReadWholeAcrossManyChunks) {
  const qz::testing::TempDir dir;
  // Over 4 MiB: many of the reader's chunks, with lines cut at their ends.
  constexpr std::size_t kRequests = 25000;
  const std::string log = WriteLog(dir.file("big.log"), kRequests);
  const ChildOutcome r = RunProgram({QZ_LOG_TOOL, "--summary", log});
  ASSERT_TRUE(r.Ended);
  EXPECT_EQ(r.Exit, 0) << r.Err;
  EXPECT_NE(r.Out.find("station 5: requests " + std::to_string(kRequests) + ","), std::string::npos) << r.Out;
}

TEST(LargeLog, TakesNoMoreMemoryThanASmallOne) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine: the peak grows with what was freed";
#endif
  const qz::testing::TempDir dir;
  const std::string small = WriteLog(dir.file("small.log"), 10);
  const std::string large = WriteLog(dir.file("large.log"), 50000);  // 9.4 MiB
  const ChildOutcome a = RunProgram({QZ_LOG_TOOL, "--summary", small});
  const ChildOutcome b = RunProgram({QZ_LOG_TOOL, "--summary", large});
  ASSERT_TRUE(a.Ended && b.Ended);
  ASSERT_EQ(b.Exit, 0) << b.Err;
  // Read whole, the file alone would add its 9.4 MiB, its lines as much again.
  EXPECT_LT(b.MaxRssKb - a.MaxRssKb, 4 * 1024) << a.MaxRssKb << " kB for the small log, " << b.MaxRssKb << " kB";
}

TEST(LineSplitter, HandsOnARunWithoutLineEndInBoundedPieces) {
  LineSplitter lines;
  const std::string run(2 * LineSplitter::kMaxPendingLine + 10, 'x');
  lines.Feed(run.substr(0, 1000));
  lines.Feed(run.substr(1000) + "\r\nnext\r\n");
  const std::vector<std::string> taken = lines.Take();
  ASSERT_EQ(taken.size(), 4u);
  EXPECT_EQ(taken[0].size(), LineSplitter::kMaxPendingLine);
  EXPECT_EQ(taken[1].size(), LineSplitter::kMaxPendingLine);
  EXPECT_EQ(taken[2], "xxxxxxxxxx");
  EXPECT_EQ(taken[3], "next");
}

TEST(LogFollower, TakesALongLogAChunkAtATime) {
  const qz::testing::TempDir dir;
  // Lines of 100 bytes; the log holds three and a half chunks.
  const std::string line = std::string(98, 'a') + "\r\n";
  const std::size_t count = LogFollower::kChunkBytes * 7 / 2 / line.size();
  {
    std::ofstream out(dir.file("run.log"), std::ios::binary);
    for (std::size_t i = 0; i < count; ++i) out << line;
  }
  LogFollower follower(dir.file("run.log"));
  std::size_t polls = 0, lines = 0;
  do {
    const std::vector<std::string> taken = follower.Poll();
    EXPECT_LE(taken.size(), LogFollower::kChunkBytes / line.size() + 1);
    for (const std::string& t : taken) EXPECT_EQ(t, line.substr(0, 98));
    lines += taken.size();
    ++polls;
  } while (follower.Behind() && polls < 100);
  EXPECT_EQ(lines, count);
  EXPECT_EQ(polls, 4u);
  EXPECT_EQ(follower.Refused(), "");
}

}  // namespace
