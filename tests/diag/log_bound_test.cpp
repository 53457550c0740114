// The log's bound: a full file moves to the older file beside it and a new
// one begins with a line that says so; the two stay within twice the bound;
// a line is never left cut; the bound comes from the environment.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "diag/log.h"
#include "support/temp_dir.h"

namespace qz {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;

constexpr std::time_t kNoon = 1'800'000'000;

class BoundedLog : public ::testing::Test {
 protected:
  BoundedLog() {
    log.SetFileName(Current());
    log.SetMaxBytes(kBound);
    log.Enable("A");
  }

  std::string Current() const { return dir.file("QZDRK485_A.LOG"); }
  std::string Older() const { return dir.file("QZDRK485_A.old.LOG"); }
  std::uintmax_t SizeOf(const std::string& path) const {
    std::error_code ec;
    const auto n = fs::file_size(path, ec);
    return ec ? 0 : n;
  }
  std::string Line(std::string_view label, std::string_view text) const {
    return FormatLogLine(LogDateTimeText(kNoon), label, text) + "\r\n";
  }
  std::string ContinuationLine() const { return Line("Log", "continues; the earlier lines are in QZDRK485_A.old.LOG"); }

  static constexpr std::uint64_t kBound = 8192;
  testing::TempDir dir;
  qz::Log log{[] { return kNoon; }};
};

// Lines of every length up to the longest, written past many bounds: each
// file is at most the bound, the older file holds exactly what the current
// one held before the move, and each new file starts with the line that
// names the older one.
TEST_F(BoundedLog, AFullFileMovesToTheOlderFileAndTheNewOneSaysSo) {
  std::mt19937 random(7);
  std::string current;  // what the current file should hold
  std::string older;
  int moves = 0;
  std::uintmax_t mostOnDisk = 0;
  for (int i = 0; i < 1500; ++i) {
    const std::string text(random() % 260, static_cast<char>('a' + i % 26));
    const std::string line = Line("L" + std::to_string(i), text);
    if (!current.empty() && current.size() + line.size() > kBound) {
      older = current;
      current = ContinuationLine();
      ++moves;
    }
    current += line;
    log.Line("L" + std::to_string(i), text);

    ASSERT_EQ(ReadFile(Current()), current) << "line " << i;
    ASSERT_LE(SizeOf(Current()), kBound) << "line " << i;
    if (moves > 0) {
      ASSERT_EQ(ReadFile(Older()), older) << "line " << i << ", after " << moves << " moves";
    }
    mostOnDisk = std::max(mostOnDisk, SizeOf(Current()) + SizeOf(Older()));
  }
  EXPECT_GT(moves, 20);
  EXPECT_LE(mostOnDisk, 2 * kBound);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names.size(), 2u) << "one older file only";
}

TEST_F(BoundedLog, ALineThatFitsExactlyStaysInTheFile) {
  const std::size_t fixed = Line("y", "").size();  // date, label, " : ", CR LF
  const std::size_t longest = 255 + 2;
  auto write = [&](std::size_t lineSize) { log.Line("y", std::string(lineSize - fixed, 'y')); };
  std::size_t left = kBound;
  while (left > longest + fixed) {
    write(longest);
    left -= longest;
  }
  if (left > longest) {
    write(left - fixed);
    left = fixed;
  }
  write(left);
  EXPECT_EQ(SizeOf(Current()), kBound);
  EXPECT_FALSE(fs::exists(Older())) << "a file of exactly the bound stays";
  const std::string full = ReadFile(Current());
  log.Line("y", "one more");
  EXPECT_EQ(ReadFile(Older()), full);
  EXPECT_EQ(ReadFile(Current()), ContinuationLine() + Line("y", "one more"));
}

// The log can be removed while the driver runs: the next line starts a new
// file, with no move and no continuation line.
TEST_F(BoundedLog, ARemovedFileIsStartedAgain) {
  log.Line("a", "1");
  fs::remove(Current());
  log.Line("b", "2");
  EXPECT_EQ(ReadFile(Current()), Line("b", "2"));
  EXPECT_FALSE(fs::exists(Older()));
}

// A full file that cannot be moved (a folder holds the older name) is
// emptied, so that the bound holds, and the new first line says why.
TEST_F(BoundedLog, AFileThatCannotBeMovedIsEmptiedAndSaysWhy) {
  fs::create_directories(fs::path(Older()) / "in-the-way");
  const std::string text(200, 'q');
  for (int i = 0; i < 80; ++i) log.Line("fill", text);
  const std::string content = ReadFile(Current());
  EXPECT_LE(content.size(), kBound);
  const std::string expectedStart = FormatLogLine(LogDateTimeText(kNoon), "Log",
                                                  "started again, the earlier lines are lost; not moved to "
                                                  "QZDRK485_A.old.LOG: ");
  EXPECT_EQ(content.rfind(expectedStart, 0), 0u) << content.substr(0, 200);
  EXPECT_TRUE(fs::is_directory(Older()));
}

TEST_F(BoundedLog, ZeroMeansNoBound) {
  log.SetMaxBytes(0);
  const std::string text(250, 'n');
  for (int i = 0; i < 100; ++i) log.Line("n", text);
  EXPECT_GT(SizeOf(Current()), 3 * kBound);
  EXPECT_FALSE(fs::exists(Older()));
}

TEST(LogBound, ASmallBoundStillTakesSeveralLines) {
  qz::Log log;
  log.SetMaxBytes(10);
  EXPECT_EQ(log.MaxBytes(), kLeastLogMaxBytes);
  log.SetMaxBytes(0);
  EXPECT_EQ(log.MaxBytes(), 0u);
}

// A disk that takes only part of a line (here the process's file size
// limit) leaves the lines before it whole and no part of it.
TEST(LogBound, ALineTheDiskCutsShortIsTakenBack) {
  testing::TempDir dir;
  const std::string path = dir.file("cut.log");
  constexpr rlim_t kLimit = 1000;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
    const rlimit limit{kLimit, kLimit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    qz::Log log([] { return kNoon; });
    log.SetFileName(path);
    log.Enable("A");
    for (int i = 0; i < 20; ++i) log.Line("cut", std::string(90, 'c'));
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string content = ReadFile(path);
  const std::string line = FormatLogLine(LogDateTimeText(kNoon), "cut", std::string(90, 'c')) + "\r\n";
  ASSERT_FALSE(content.empty());
  EXPECT_EQ(content.size() % line.size(), 0u) << content.size() << " bytes: a cut line was left";
  EXPECT_EQ(content.size(), kLimit / line.size() * line.size());
}

TEST(LogBound, OlderFileNameKeepsTheExtension) {
  struct Case {
    const char* name;
    const char* older;
  };
  const Case cases[] = {
      {"C:\\QZDRK485_A.LOG", "C:\\QZDRK485_A.old.LOG"},
      {"/var/log/line.log", "/var/log/line.old.log"},
      {"/var/log/a.b.log", "/var/log/a.b.old.log"},
      {"/var/log/line", "/var/log/line.old"},
      {"/var/log.d/line", "/var/log.d/line.old"},
      {"C:\\logs.d\\line", "C:\\logs.d\\line.old"},
      {"/var/log/.hidden", "/var/log/.hidden.old"},
      {"line.", "line.old."},
  };
  for (const Case& c : cases) EXPECT_EQ(OlderLogName(c.name), c.older) << c.name;
}

TEST(LogBound, TheEnvironmentSetsTheBoundInWholeMegabytes) {
  constexpr std::uint64_t kMb = 1024 * 1024;
  constexpr std::uint64_t kDefault = 100 * kMb;
  struct Case {
    const char* value;
    std::uint64_t bytes;
  };
  const Case cases[] = {
      {"1", kMb},           {"250", 250 * kMb},   {"0", 0},          {"007", 7 * kMb},
      {"1048576", 1048576 * kMb},
      {"", kDefault},       {"junk", kDefault},   {"-5", kDefault},  {"+5", kDefault},
      {"1.5", kDefault},    {"10MB", kDefault},   {" 10", kDefault}, {"1048577", kDefault},
      {"99999999999999999999999", kDefault},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LogMaxBytesFromText(c.value), c.bytes) << '"' << c.value << '"';
    testing::ScopedEnv env(kLogMaxMbVariable, c.value);
    EXPECT_EQ(qz::Log().MaxBytes(), c.bytes) << "QZ_LOG_MAX_MB=\"" << c.value << '"';
  }
  EXPECT_EQ(LogMaxBytesFromText(nullptr), kDefault) << "without the variable";
}

}  // namespace
}  // namespace qz
