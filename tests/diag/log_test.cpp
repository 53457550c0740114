// The log file, the hex dump and the event list.

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "diag/cp1250.h"
#include "diag/log.h"
#include "diag/statistics.h"
#include "diag/texts.h"
#include "diag/window_model.h"
#include "support/temp_dir.h"

namespace qz {
namespace {

// Splits text at each CR LF; text after the last CR LF becomes the final element, and text ending
// in CR LF gets no empty final element. For example, "a\r\nb" gives {"a", "b"}, while "a\r\n"
// gives {"a"}.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto end = text.find("\r\n", pos);
    if (end == std::string::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    lines.push_back(text.substr(pos, end - pos));
    // Adding 2 skips both bytes of the CR LF, so the next line starts at its own first character.
    pos = end + 2;
  }
  return lines;
}

// Members are built in declaration order. The temporary folder therefore exists before QZ_ROOT is
// pointed at it, and QZ_ROOT is set before log is constructed. The default-name test relies on
// this order to find its file in the folder.
class LogFile : public ::testing::Test {
 protected:
  std::string LogText() const { return testing::ReadFile(dir.file("driver.log")); }

  testing::TempDir dir;
  // Points QZ_ROOT at the temporary folder so that a log given no file name writes there, not into
  // a shared location.
  testing::ScopedEnv root{"QZ_ROOT", dir.path().string()};
  qz::Log log;
};

// 7 December 2026, 3:04:05 local time.
std::time_t SeventhOfDecember() {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 7;
  t.tm_hour = 3;
  t.tm_min = 4;
  t.tm_sec = 5;
  // A value of -1 lets mktime decide whether daylight saving applies, so the result stays 3:04:05
  // local time in any zone.
  t.tm_isdst = -1;
  return std::mktime(&t);
}

// Line before Enable writes nothing, and not even an empty file is created.
TEST_F(LogFile, NothingIsWrittenUntilLoggingIsSwitchedOn) {
  log.SetFileName(dir.file("driver.log"));
  log.Line("PARfile ITEM", "BAUD");
  EXPECT_FALSE(std::filesystem::exists(dir.file("driver.log")));
}

TEST_F(LogFile, LinesCarryDateLabelAndTextEndedByCrLf) {
  log.SetFileName(dir.file("driver.log"));
  log.Enable("QZDRK485");
  log.Line("PARfile ITEM", "BAUD");
  log.Line("Init", "");
  const auto text = LogText();
  const auto lines = Lines(text);
  ASSERT_EQ(lines.size(), 2u);
  // Day, month and hour have one or two digits with no leading zero; minutes and seconds always
  // have two.
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\d{1,2}\.\d{1,2}\.\d{4} \d{1,2}:\d\d:\d\d PARfile ITEM : BAUD)")))
      << lines[0];
  EXPECT_TRUE(lines[1].ends_with("Init : ")) << "an empty text leaves the line ending in ' : '";
  EXPECT_TRUE(text.ends_with("\r\n"));
}

TEST_F(LogFile, TheFileIsAppendedToNotTruncated) {
  testing::WriteFile(dir.file("driver.log"), "earlier\r\n");
  log.SetFileName(dir.file("driver.log"));
  log.Enable("QZDRK485");
  log.Line("a", "b");
  EXPECT_TRUE(LogText().starts_with("earlier\r\n"));
}

// The 400-character text plus the date and label goes past 255 characters. The line is cut to 255
// before its CR LF, which Lines drops.
TEST_F(LogFile, WholeLineIsCutTo255Characters) {
  log.SetFileName(dir.file("driver.log"));
  log.Enable("QZDRK485");
  log.Line("label", std::string(400, 'x'));
  EXPECT_EQ(Lines(LogText())[0].size(), 255u);
}

TEST_F(LogFile, TimeStampsComeFromTheClockTheLogIsGiven) {
  const std::time_t when = SeventhOfDecember();
  // The clock is a callable that the log asks for each line's time. A fixed value makes the
  // expected text exact, down to the second.
  qz::Log clocked([when] { return when; });
  clocked.SetFileName(dir.file("driver.log"));
  clocked.Enable("QZDRK485");
  clocked.Line("Init", "x");
  EXPECT_EQ(LogText(), "7.12.2026 3:04:05 Init : x\r\n");
}

TEST(LogFormat, DateTimeTextIsDayMonthYearAndTime) {
  EXPECT_EQ(LogDateTimeText(SeventhOfDecember()), "7.12.2026 3:04:05");
  EXPECT_EQ(FormatLogLine("7.12.2026 3:04:05", "PARfile ITEM", "BAUD"), "7.12.2026 3:04:05 PARfile ITEM : BAUD");
}

// With no file name set, Enable derives QZDRK485_<driver name>.LOG in the QZ_ROOT folder.
TEST_F(LogFile, DefaultNameFollowsTheDriverNameInTheRootFolder) {
  log.Enable("A");
  EXPECT_EQ(log.FileName(), dir.file("QZDRK485_A.LOG"));
  log.Line("x", "y");
  EXPECT_TRUE(std::filesystem::exists(dir.file("QZDRK485_A.LOG")));
}

TEST_F(LogFile, AnExplicitNameWinsOverTheDefault) {
  log.SetFileName(dir.file("mine.log"));
  log.Enable("QZDRK485");
  EXPECT_EQ(log.FileName(), dir.file("mine.log"));
}

TEST_F(LogFile, BackslashesInTheNameReadAsFolders) {
  std::filesystem::create_directory(dir.path() / "sub");
  log.SetFileName(dir.path().string() + "\\sub\\x.log");
  log.Enable("QZDRK485");
  log.Line("x", "y");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "sub" / "x.log"));
}

// The first Line fails because its folder is missing. The test checks that this failure does not
// stop the line written after the name changes.
TEST_F(LogFile, AFileThatCannotBeWrittenIsIgnored) {
  log.SetFileName(dir.file("missing-folder/x.log"));
  log.Enable("QZDRK485");
  log.Line("x", "y");
  log.SetFileName(dir.file("driver.log"));
  log.Line("x", "after");
  EXPECT_NE(LogText().find("x : after"), std::string::npos) << "a failed line must not block later ones";
}

TEST_F(LogFile, HexDumpWritesSixteenBytesALine) {
  log.SetFileName(dir.file("driver.log"));
  log.Enable("QZDRK485");
  std::string data;
  // The data are bytes 0 to 15 followed by 0xAB, 17 bytes in all. They fill one dump line of 16
  // bytes and start a second line holding one byte.
  for (int i = 0; i < 17; ++i) data += static_cast<char>(i == 16 ? 0xAB : i);
  log.HexDump("Send", data);
  log.HexDump("Empty", "");
  const auto lines = Lines(LogText());
  // Four lines in total: the Send label line, two dump lines, and the Empty label line.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[0].ends_with("Send : "));
  // 11 is the length of "Hex Dump : ", so first holds only the hex bytes.
  const std::string first = lines[1].substr(lines[1].find("Hex Dump : ") + 11);
  EXPECT_EQ(first, "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F ");
  // Each byte takes two hex digits and a space, so 16 bytes take 48 characters.
  EXPECT_EQ(first.size(), 48u);
  EXPECT_TRUE(lines[2].ends_with("Hex Dump : AB "));
  EXPECT_TRUE(lines[3].ends_with("Empty : ")) << "empty data give only the label line";
}

// Two threads write 200 lines each into one log. A count of 400 shows that no line was lost or
// joined to another.
TEST_F(LogFile, LinesFromTwoThreadsAreAllKept) {
  log.SetFileName(dir.file("driver.log"));
  log.Enable("QZDRK485");
  auto writer = [this](const char* who) {
    for (int i = 0; i < 200; ++i) log.Line(who, std::to_string(i));
  };
  std::thread a(writer, "A");
  std::thread b(writer, "B");
  a.join();
  b.join();
  EXPECT_EQ(Lines(LogText()).size(), 400u);
}

// The list starts with the single caption line "EventList". After 13 messages only the last 12
// remain, so both the caption and message 1 have been dropped.
TEST(EventList, KeepsTheLastTwelveLines) {
  WindowModel w;
  EXPECT_EQ(w.Snapshot().EventList, std::vector<std::string>{"EventList"});
  for (int i = 1; i <= 13; ++i) AddEvent(&w, "message " + std::to_string(i));
  const auto events = w.Snapshot().EventList;
  ASSERT_EQ(events.size(), 12u);
  EXPECT_EQ(events.front(), "message 2");
  EXPECT_EQ(events.back(), "message 13");
}

// Passes as long as AddEvent returns without touching memory when there is no window.
TEST(EventList, WithoutAWindowNothingHappens) { AddEvent(nullptr, "lost on purpose"); }

TEST(WindowModel, StartsWithTheDesignCaptions) {
  const WindowView v = WindowModel().Snapshot();
  EXPECT_EQ(v.Caption, "QZ Driver");
  EXPECT_EQ(Cp1250ToUtf8(v.GroupCaption), "Stav ovladače");
  EXPECT_EQ(Cp1250ToUtf8(v.StatusLines[static_cast<int>(StatusLine::Transmit)]), "Nevyřízených požadavků:");
  EXPECT_FALSE(v.Visible);
  EXPECT_TRUE(v.Enabled);
  EXPECT_EQ(v.Width, 337);
  EXPECT_EQ(v.Height, 301);
}

// A close request is refused, so the window stays visible.
TEST(WindowModel, CloseRequestLeavesItOpen) {
  WindowModel w;
  w.SetVisible(true);
  w.RequestClose();
  EXPECT_TRUE(w.Snapshot().Visible);
}

// The Windows window redraws only when the revision moved: a change that
// does not raise it would never be shown.
TEST(WindowModel, EveryChangeRaisesTheRevision) {
  struct Change {
    const char* name;
    void (*apply)(WindowModel&);
  };
  const Change changes[] = {
      {"event", [](WindowModel& w) { w.AddEvent("x"); }},
      {"caption", [](WindowModel& w) { w.SetCaption("x"); }},
      {"name", [](WindowModel& w) { w.SetLabelName("x"); }},
      {"version", [](WindowModel& w) { w.SetLabelVersion("x"); }},
      {"status line", [](WindowModel& w) { w.SetStatusLine(StatusLine::Mem, "x"); }},
      {"statistics", [](WindowModel& w) { w.SetStatistics({"a", "b", "c", "d"}); }},
      {"visible", [](WindowModel& w) { w.SetVisible(true); }},
      {"state", [](WindowModel& w) { w.SetState(WindowState::Minimized); }},
      {"focus", [](WindowModel& w) { w.Focus(); }},
      {"bounds", [](WindowModel& w) { w.SetBounds(1, 2, 3, 4); }},
      {"enabled", [](WindowModel& w) { w.SetEnabled(false); }},
  };
  WindowModel w;
  // Each change must raise the revision, and a snapshot taken afterwards must carry that same
  // revision.
  for (const auto& c : changes) {
    const std::uint64_t before = w.Revision();
    c.apply(w);
    EXPECT_GT(w.Revision(), before) << c.name;
    EXPECT_EQ(w.Snapshot().Revision, w.Revision()) << c.name;
  }
  // Reading a snapshot and refusing a close must leave the revision as it was, or the window would
  // redraw for nothing.
  const std::uint64_t settled = w.Revision();
  (void)w.Snapshot();
  w.RequestClose();
  EXPECT_EQ(w.Revision(), settled) << "reading and a refused close change nothing";
}

// The communication thread writes while the window's thread polls: every
// snapshot shows exactly the changes its revision counts, so a renderer
// that stops at a revision has seen all of them (and, under TSan, the two
// threads share nothing unguarded).
TEST(WindowModel, ASnapshotHoldsExactlyTheChangesItsRevisionCounts) {
  WindowModel w;
  const std::uint64_t base = w.Revision();
  constexpr int kEvents = 2000;
  std::thread writer([&] {
    for (int i = 1; i <= kEvents; ++i) w.AddEvent(std::to_string(i));
  });
  std::uint64_t last = base;
  // Polls until it has seen the revision of the last event, yielding while nothing has changed.
  while (last < base + kEvents) {
    if (w.Revision() == last) {
      std::this_thread::yield();
      continue;
    }
    const WindowView v = w.Snapshot();
    ASSERT_GE(v.Revision, last);
    last = v.Revision;
    // Since each AddEvent raises the revision by one, revision base + n means n events were added,
    // and the last line must be "n". For example, base + 5 gives "5". At base itself, no event has
    // been added and the caption line is still last.
    const std::string expected = last == base ? "EventList" : std::to_string(last - base);
    ASSERT_EQ(v.EventList.back(), expected);
  }
  writer.join();
  EXPECT_EQ(w.Snapshot().EventList.back(), std::to_string(kEvents));
}

// The communication thread refreshes the statistics while the window and
// the host read them: a reader sees the four lines of one refresh, never
// a new first line beside an old last one.
TEST(WindowModel, StatisticsLinesChangeAsOne) {
  WindowModel w;
  w.SetStatusLine(StatusLine::Com, "COM1");
  LineFigures figures;
  figures.CycleMs = 1.5;
  figures.ReadQueued = 3;
  figures.Sent = 7;
  const std::uint64_t before = w.Revision();
  // ShowStatistics writes all four statistics lines as one change, raising the revision by exactly
  // one.
  ShowStatistics(figures, &w);
  EXPECT_EQ(w.Revision(), before + 1) << "one change";
  const WindowView v = w.Snapshot();
  // Only CycleMs was set here. The maximum and average fields print as 0.0.
  EXPECT_EQ(Cp1250ToUtf8(v.StatusLines[static_cast<int>(StatusLine::Idle)]),
            "Hlavní thread: 1.5ms (0.0ms max, 0.0ms průměr)");
  EXPECT_EQ(Cp1250ToUtf8(v.StatusLines[static_cast<int>(StatusLine::Transmit)]),
            "Nevyřízených požadavků: čtení: 3, zápis: 0");
  EXPECT_EQ(Cp1250ToUtf8(v.StatusLines[static_cast<int>(StatusLine::Packet)]),
            "Kom.zpráv: Vysláno: 7, Přijato: 0, Chyb: 0");
  // The allocated memory depends on the process, so the test checks only the form of the line.
  EXPECT_TRUE(std::regex_match(Cp1250ToUtf8(v.StatusLines[static_cast<int>(StatusLine::Mem)]),
                               std::regex("Alokovaná pamět: [0-9 ]+ kB")));
  EXPECT_EQ(v.StatusLines[static_cast<int>(StatusLine::Com)], "COM1") << "the port line stays";
}

TEST(WindowModel, AReaderSeesTheStatisticsOfOneRefresh) {
  WindowModel w;
  constexpr int kRefreshes = 2000;
  const std::uint64_t designed = w.Revision();  // the design captions, before the first refresh
  std::thread writer([&] {
    for (int i = 1; i <= kRefreshes; ++i) {
      const std::string n = std::to_string(i);
      w.SetStatistics({n, n, n, n});
    }
  });
  int mixed = 0;
  // Each refresh writes the same number into all four lines. A snapshot whose lines differ would
  // therefore mix two refreshes, and it is counted as mixed.
  for (std::uint64_t seen = designed; seen < designed + kRefreshes;) {
    if (w.Revision() == seen) {
      std::this_thread::yield();
      continue;
    }
    const WindowView v = w.Snapshot();
    seen = v.Revision;
    const auto line = [&](StatusLine l) { return v.StatusLines[static_cast<std::size_t>(l)]; };
    const std::string idle = line(StatusLine::Idle);
    if (line(StatusLine::Transmit) != idle || line(StatusLine::Packet) != idle || line(StatusLine::Mem) != idle) ++mixed;
  }
  writer.join();
  EXPECT_EQ(mixed, 0) << "snapshots with lines of two refreshes";
  // After the writer ends, the lines show the last refresh, which is the number kRefreshes.
  EXPECT_EQ(w.Snapshot().StatusLines[static_cast<std::size_t>(StatusLine::Mem)], std::to_string(kRefreshes));
}

TEST(Cp1250, CzechTextsConvertBothWays) {
  const std::string cp(text::kEvtAccessLevel);
  EXPECT_EQ(Cp1250ToUtf8(cp), "Úroveň pro přihlášení: ");
  EXPECT_EQ(Utf8ToCp1250("Úroveň pro přihlášení: "), cp);
  EXPECT_EQ(Utf8ToCp1250("Chybí"), "Chyb\xED");
  // The byte 0x81 has no character in CP1250, so it becomes U+FFFD, written as its three UTF-8
  // bytes EF BF BD.
  EXPECT_EQ(Cp1250ToUtf8("\x80\x81"), "€\xEF\xBF\xBD") << "an unassigned byte shows as U+FFFD";
  // A character that CP1250 cannot hold becomes "?".
  EXPECT_EQ(Utf8ToCp1250("日"), "?");
  EXPECT_EQ(Utf8ToCp1250("\xC3"), "?") << "a cut sequence is not read past the end";
}

}  // namespace
}  // namespace qz
