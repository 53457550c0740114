// The qz-par program as a user runs it: exit codes, --strict, --help,
// --version and the channel map of the example file.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <functional>
#include <string>

#include "channel_map.h"
#include "check.h"
#include "config/par_file.h"
#include "par_fixture.h"
#include "support/odd_files.h"
#include "support/temp_dir.h"
#include "support/watchdog.h"

namespace qz::tool::test {
namespace {

struct ProgramRun {
  int Status = -1;
  std::string Output;  // stdout and stderr
};

ProgramRun QzPar(const std::string& arguments) {
  const std::string command = std::string(QZ_PAR_PATH) + " " + arguments + " 2>&1";
  ProgramRun r;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return r;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, p)) r.Output += buffer;
  const int status = ::pclose(p);
  r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

const std::string kDemo = std::string(QZ_SOURCE_DIR) + "/examples/demo.par";

TEST(QzParProgram, ExitCodes) {
  qz::testing::TempDir dir;
  const std::string clean = dir.file("clean.par");
  const std::string warned = dir.file("warned.par");
  const std::string failing = dir.file("failing.par");
  qz::testing::WriteFile(clean, ParText());
  qz::testing::WriteFile(warned, ParText(16, "  SLEEPCOUNT 5"));
  qz::testing::WriteFile(failing, ParText(13, "  ANSWER_TIME 1,5"));
  struct Case {
    std::string Arguments;
    int Status;
    const char* Shows;
  };
  const Case cases[] = {
      {"check " + clean, 0, "OK, 2 station(s)"},
      {"check --strict " + clean, 0, "OK"},
      {"check " + warned, 0, "line 16: SLEEPCOUNT"},
      {"check --strict " + warned, 3, "line 16: SLEEPCOUNT"},  // warnings fail under --strict
      {"check --strict --json " + warned, 3, "\"kind\":\"unknown-keyword\""},
      {"check " + failing, 1, "failing.par:13: "},
      {"check --json " + failing, 1, "\"line\":13"},
      {"check " + dir.file("missing.par"), 1, "missing.par"},
      {"check", 2, "FILE"},
      {"frobnicate " + clean, 2, ""},
      {"check " + kDemo + " --strict", 0, "OK, 5 station(s)"},
  };
  for (const Case& c : cases) {
    const ProgramRun r = QzPar(c.Arguments);
    EXPECT_EQ(r.Status, c.Status) << c.Arguments << "\n" << r.Output;
    EXPECT_NE(r.Output.find(c.Shows), std::string::npos) << c.Arguments << "\n" << r.Output;
  }
}

TEST(QzParProgram, HelpListsEveryOptionAndVersionTheProjects) {
  const ProgramRun help = QzPar("--help");
  EXPECT_EQ(help.Status, 0) << help.Output;
  for (const char* option : {"check", "channels", "--json", "--strict", "--csv", "--version"}) {
    EXPECT_NE(help.Output.find(option), std::string::npos) << option << "\n" << help.Output;
  }
  const ProgramRun version = QzPar("--version");
  EXPECT_EQ(version.Status, 0);
  EXPECT_EQ(version.Output, std::string("qz-par ") + QZ_PROJECT_VERSION + "\n");
}

TEST(QzParProgram, ChannelsCsvOfTheExampleFile) {
  const ProgramRun r = QzPar("channels " + kDemo + " --csv");
  ASSERT_EQ(r.Status, 0) << r.Output;
  EXPECT_TRUE(r.Output.starts_with("channel,station,kind,index,type,access\n1,1,BI,1,2,read\n")) << r.Output;
  // Binary outputs of station 1 after its 32 inputs in the default block,
  // station 2's first input at 501, station 5's QQ variables, display lines
  // and memory block items by their type and direction.
  for (const char* row : {"\n97,1,BO,1,2,read-write\n", "\n501,2,BI,1,2,read\n", "\n7001,5,QQ,1,10,read\n",
                          "\n7002,5,QQ,2,4,write\n", "\n7003,5,QQ,3,11,read-write\n", "\n2459,5,Video,4,11,read\n",
                          "\n2481,5,MsgCounter,1,10,read-write\n", "\n2491,5,out_connect_modem,1,2,write\n",
                          "\n7100,5,block_read,1,2,write\n", "\n7101,5,block_item,1,4,read\n",
                          "\n7104,5,block_item,4,8,read-write\n"}) {
    EXPECT_NE(r.Output.find(row), std::string::npos) << row;
  }
}

// A QQ key takes its channel before the station item that claims it too,
// as the driver resolves it; every channel appears once.
TEST(ChannelMap, QqKeyShadowsAStationItemAndChannelsAreUnique) {
  const CheckOutcome o = CheckText("qq.par", ParText(26, "  ORIGINAL_CHANNELS  QQ READ 3 1 1 1 REAL"));
  ASSERT_TRUE(o.Loaded);
  const auto rows = ChannelMap(*o.State);
  int previous = 0;
  for (const ChannelRow& row : rows) {
    EXPECT_GT(row.Channel, previous);
    previous = row.Channel;
    if (row.Channel == 3) {
      EXPECT_EQ(row.Kind, "QQ");
      EXPECT_EQ(row.TypeCode, 10);
    }
    if (row.Channel == 4) {
      EXPECT_EQ(row.Kind, "BI");
    }
  }
}

// Files the driver does not read as parameter files: qz-par refuses them as
// the driver does, at once, with the driver's message and its reason in
// UTF-8, and the exit status of a file that cannot be read. It runs under a
// watchdog, so a qz-par that waits on a FIFO fails instead of hanging.
struct RefusedCase {
  const char* Name;
  std::function<std::string(const std::filesystem::path&)> Make;
  const char* Reason;  // UTF-8
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.Name; }

class QzParRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(QzParRefuses, AFileTheDriverWouldNotRead) {
  const RefusedCase& c = GetParam();
  const qz::testing::TempDir dir;
  const std::string path = c.Make(dir.path());
  for (const char* command : {"check", "channels"}) {
    const qz::test::ChildOutcome r = qz::test::RunProgram({QZ_PAR_PATH, command, path});
    ASSERT_TRUE(r.Ended) << command << " did not end within " << qz::test::kChildBoundSeconds << " s";
    EXPECT_EQ(r.Exit, 1) << command << "\n" << r.Err;
    EXPECT_NE(r.Err.find(path + ": Nelze otevřít parametrický soubor " + path + "\n"), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find(path + ": " + c.Reason), std::string::npos) << r.Err;
  }
  const qz::test::ChildOutcome json = qz::test::RunProgram({QZ_PAR_PATH, "check", "--json", path});
  EXPECT_EQ(json.Exit, 1);
  EXPECT_NE(json.Out.find(std::string("\"reason\":\"") + c.Reason), std::string::npos) << json.Out;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, QzParRefuses,
    ::testing::Values(
        RefusedCase{"Fifo", [](const auto& d) { return qz::test::MakeFifo(d / "fifo.par"); },
                    "Parametrický soubor není obyčejný soubor"},
        RefusedCase{"EndlessDevice", [](const auto&) { return std::string(qz::test::kEndlessDevice); },
                    "Parametrický soubor není obyčejný soubor"},
        RefusedCase{"Folder", [](const auto& d) { return d.string(); }, "Parametrický soubor není obyčejný soubor"},
        RefusedCase{"OneByteOverTheLimit",
                    [](const auto& d) { return qz::test::MakeSparseFile(d / "big.par", kMaxParFileBytes + 1); },
                    "Parametrický soubor je příliš velký (16777217 B, nejvýše 16777216 B)"},
        RefusedCase{"NameOf256Characters",
                    [](const auto& d) {
                      const std::string path = qz::test::PathOfLength(d, kMaxParFileName + 1);
                      qz::testing::WriteFile(path, ParText());
                      return path;
                    },
                    "Cesta k parametrickému souboru je příliš dlouhá (více než 255 znaků)"},
        RefusedCase{"Missing", [](const auto& d) { return (d / "missing.par").string(); },
                    "Parametrický soubor nelze otevřít: No such file or directory"}),
    [](const auto& p) { return std::string(p.param.Name); });

TEST(QzParProgram, ANameOf255CharactersIsChecked) {
  const qz::testing::TempDir dir;
  const std::string path = qz::test::PathOfLength(dir.path(), kMaxParFileName);
  qz::testing::WriteFile(path, ParText());
  const qz::test::ChildOutcome r = qz::test::RunProgram({QZ_PAR_PATH, "check", path});
  ASSERT_TRUE(r.Ended);
  EXPECT_EQ(r.Exit, 0) << r.Err;
  EXPECT_NE(r.Out.find("OK, 2 station(s)"), std::string::npos) << r.Out;
}

}  // namespace
}  // namespace qz::tool::test
