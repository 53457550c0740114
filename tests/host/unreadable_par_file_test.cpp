// Init with a parameter file that cannot be read as one: a FIFO without a
// writer, a device that never ends, a folder, a file far too large, a name
// too long. Each fails at once with the open-error message in the host's
// buffer, and the event list says why; a name of the longest length works.
// Init runs in a child process that is killed after a generous bound, so a
// regression that blocks fails the test instead of hanging it.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "config/par_file.h"
#include "config/par_fixture.h"
#include "diag/texts.h"
#include "host/driver_handle.h"
#include "host/lifecycle.h"
#include "qzdrk485.h"
#include "support/driver_library.h"
#include "support/odd_files.h"
#include "support/temp_dir.h"
#include "support/watchdog.h"

namespace qz::test {
namespace {

constexpr char kSeparator = '\x1F';

struct InitSeen {
  bool Ended = false;
  bool Started = false;
  std::string Message;  // the host's buffer up to its NUL
  bool ZeroAfterMessage = false;
  std::vector<std::string> Events;
};

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : text) {
    if (c == kSeparator) {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  return parts;
}

// Init as the host calls it, with the name length of the path.
InitSeen InitWith(const std::string& path) {
  const ChildOutcome child = RunInChild([&] {
    char message[256] = "PUMPS";
    DriverHandle* h = MakeDriverInstance();
    const bool started = InitFromHost(*h, static_cast<std::int32_t>(path.size()), path.c_str(), message, 0);
    const std::size_t length = strnlen(message, sizeof message);
    bool zeros = true;
    for (std::size_t i = length; i < sizeof message; ++i) zeros = zeros && message[i] == 0;
    std::string out = std::string(started ? "1" : "0") + (zeros ? "1" : "0") + std::string(message, length);
    for (const std::string& e : h->Window->Snapshot().EventList) out += kSeparator + e;
    DoneInstance(*h);
    DisposeInstance(h);
    return out;
  });
  InitSeen seen;
  seen.Ended = child.Ended && child.Exit == 0 && child.Out.size() >= 2;
  if (!seen.Ended) return seen;
  std::vector<std::string> parts = Split(child.Out.substr(2));
  seen.Started = child.Out[0] == '1';
  seen.ZeroAfterMessage = child.Out[1] == '1';
  seen.Message = parts[0];
  seen.Events.assign(parts.begin() + 1, parts.end());
  return seen;
}

std::string OpenError(const std::string& path) {
  return (std::string(text::kParFileOpenError) + path).substr(0, kMaxHostMessage);
}

bool HasEventStartingWith(const InitSeen& seen, std::string_view start) {
  for (const std::string& e : seen.Events) {
    if (e.starts_with(start)) return true;
  }
  return false;
}

struct Case {
  const char* Name;
  std::function<std::string(const ::qz::testing::TempDir&)> Make;  // the path given to Init
  std::string Reason;  // the start of the event that says why
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.Name; }

std::string FormatStart(std::string_view format) { return std::string(format.substr(0, format.find('%'))); }

class UnreadableParFile : public ::testing::TestWithParam<Case> {
 protected:
  ::qz::testing::TempDir dir;
  ::qz::testing::ScopedEnv root{"QZ_ROOT", dir.path().string()};
  ::qz::testing::ScopedEnv hdb{"QZ_HDB_DIR", dir.path().string()};
};

TEST_P(UnreadableParFile, InitFailsAtOnceWithTheOpenErrorAndTheEventSaysWhy) {
  const Case& c = GetParam();
  const std::string path = c.Make(dir);
  const InitSeen seen = InitWith(path);
  ASSERT_TRUE(seen.Ended) << "Init did not return within " << kChildBoundSeconds << " s";
  EXPECT_FALSE(seen.Started);
  EXPECT_EQ(seen.Message, OpenError(path));
  EXPECT_TRUE(seen.ZeroAfterMessage);
  EXPECT_TRUE(HasEventStartingWith(seen, std::string(text::kEvtParFile) + path.substr(0, kMaxParFileName)))
      << "the file is named in the event list as before";
  EXPECT_TRUE(HasEventStartingWith(seen, c.Reason)) << Cp1250ToUtf8(c.Reason);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UnreadableParFile,
    ::testing::Values(
        Case{"FifoWithoutWriter", [](const auto& d) { return MakeFifo(d.path() / "fifo.par"); },
             std::string(text::kEvtParFileNotRegular)},
        Case{"EndlessDevice", [](const auto&) { return std::string(kEndlessDevice); },
             std::string(text::kEvtParFileNotRegular)},
        Case{"Folder", [](const auto& d) { return d.path().string(); }, std::string(text::kEvtParFileNotRegular)},
        Case{"OneByteOverTheLimit",
             [](const auto& d) { return MakeSparseFile(d.path() / "huge.par", kMaxParFileBytes + 1); },
             "Parametrick\xFD soubor je p\xF8\xEDli\x9A velk\xFD (16777217 B, nejv\xFD\x9A" "e 16777216 B)"},
        Case{"NameOf256Characters",
             [](const auto& d) {
               const std::string path = PathOfLength(d.path(), kMaxParFileName + 1);
               ::qz::testing::WriteFile(path, ValidFile());  // there, and still not read
               return path;
             },
             "Cesta k parametrick\xE9mu souboru je p\xF8\xEDli\x9A dlouh\xE1 (v\xED" "ce ne\x9E 255 znak\xF9)"},
        Case{"Missing", [](const auto& d) { return (d.path() / "missing.par").string(); },
             FormatStart(text::kEvtParFileCannotOpen)}),
    [](const auto& p) { return std::string(p.param.Name); });

class LongParFileName : public UnreadableParFile {};

TEST_F(LongParFileName, ANameOf255CharactersIsReadWhole) {
  const std::string path = PathOfLength(dir.path(), kMaxParFileName);
  ASSERT_EQ(path.size(), kMaxParFileName);
  ::qz::testing::WriteFile(path, ValidFile());
  ::qz::testing::ScopedEnv com{"QZ_COM1", (dir.path() / "no-such-port").string()};
  const InitSeen seen = InitWith(path);
  ASSERT_TRUE(seen.Ended);
  // Read and loaded: the start stops only at the missing port.
  EXPECT_EQ(seen.Message, text::kComInstallError);
  EXPECT_TRUE(HasEventStartingWith(seen, text::kEvtInitOk));
}

TEST_F(LongParFileName, ALongerNameIsNeverCutToTheNameOfAnotherFile) {
  // The first 255 characters of the long name name a valid file.
  const std::string named = PathOfLength(dir.path(), kMaxParFileName);
  ::qz::testing::WriteFile(named, ValidFile());
  const std::string longer = named + "x";
  ::qz::testing::ScopedEnv com{"QZ_COM1", (dir.path() / "no-such-port").string()};
  const InitSeen seen = InitWith(longer);
  ASSERT_TRUE(seen.Ended);
  EXPECT_EQ(seen.Message, OpenError(longer));
  EXPECT_FALSE(HasEventStartingWith(seen, text::kEvtInitOk));
}

TEST(UnreadableParFileExport, AFifoFailsTheExportedInitAtOnce) {
  const ::qz::testing::TempDir dir;
  const ::qz::testing::ScopedEnv root{"QZ_ROOT", dir.path().string()};
  const std::string fifo = MakeFifo(dir.path() / "fifo.par");
  const ChildOutcome child = RunInChild([&] {
    DriverLibrary lib;
    if (!lib.Loaded()) return std::string("no library");
    auto makeDriver = lib.Get<decltype(::MakeDriver)>("MakeDriver");
    auto init = lib.Get<decltype(::Init)>("Init");
    auto done = lib.Get<decltype(::Done)>("Done");
    auto dispose = lib.Get<decltype(::DisposeDriver)>("DisposeDriver");
    char message[256] = "PUMPS";
    DriverHandle* h = makeDriver();
    const bool started = init(h, static_cast<std::int32_t>(fifo.size()), fifo.c_str(), nullptr, message, 0, nullptr,
                              nullptr, nullptr) != 0;
    done(h);
    dispose(h);
    return std::string(started ? "started " : "") + message;
  });
  ASSERT_TRUE(child.Ended) << "Init did not return within " << kChildBoundSeconds << " s";
  EXPECT_EQ(child.Out, OpenError(fifo));
}

}  // namespace
}  // namespace qz::test
