// Tarsier on a real terminal, as the sysop watches it. The tarsier program
// runs in a detached tmux window of exactly 80 columns and 25 rows; the
// test reads the window back with "capture-pane -p -e" while the run is
// still drawing (the run holds its last screen during the pauses: 1 second
// before the farewell screen, 4 more after an abnormal end) and checks the
// screen cell by cell, glyphs and colours: banner, notice, progress lines,
// failure report, status line, memory line, title bar, farewell lines.
// Names from the message base carry control bytes and code page 437
// letters; they must show as glyphs and leave the terminal as it was. After
// the run the terminal must scroll as a whole again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "common/version.h"
#include "support/board.h"
#include "support/terminal_screen.h"
#include "support/tools.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;

// The window's program: tarsier, its exit status into a file, then, when
// the test says so, thirty lines printed below the farewell screen to see
// how the terminal scrolls once tarsier has left it.
const char kPaneScript[] =
    "'" TARSIER_BINARY "'\n"
    "echo $? > tarsier.status\n"
    "while [ ! -e scroll.go ]; do sleep 0.05; done\n"
    "i=1; while [ $i -le 30 ]; do printf '\\nafter %d' $i; i=$((i+1)); done\n"
    ": > scroll.done\n"
    "exec sleep 600\n";

// A tmux server of its own (its own socket) with one detached window of
// 80x25 running a command in a directory, without a status bar so the
// window is the whole terminal. The server goes when the object goes, even
// when the test failed half-way.
class TmuxWindow {
 public:
  TmuxWindow(const std::string& directory, const std::string& command) {
    static std::atomic<int> windows{0};
    socket_ = "tarsier-terminal-" + std::to_string(getpid()) + "-" + std::to_string(windows++);
    config_ = directory + "/tmux.conf";
    FILE* file = std::fopen(config_.c_str(), "w");
    if (file) {
      std::fputs("set -g status off\nset -g default-terminal screen\nset -g remain-on-exit on\n", file);
      std::fclose(file);
    }
    started_ = tmux({"new-session", "-d", "-x", std::to_string(kColumns), "-y", std::to_string(kRows), "-c",
                     directory, command},
                    &startOutput_) == 0;
  }
  ~TmuxWindow() { tmux({"kill-server"}); }
  TmuxWindow(const TmuxWindow&) = delete;
  TmuxWindow& operator=(const TmuxWindow&) = delete;

  bool started() const { return started_; }
  const std::string& startOutput() const { return startOutput_; }

  // The window as it stands, as capture-pane prints it with its colours
  // (trailing blanks kept), or "" when tmux could not show it.
  std::string captureText() const {
    std::string captured;
    return tmux({"capture-pane", "-p", "-e", "-N"}, &captured) == 0 ? captured : "";
  }
  TerminalScreen capture() const { return TerminalScreen::fromCapture(captureText(), kRows, kColumns); }

  // The window's size as tmux reports it, "80x25".
  std::string size() const {
    std::string out;
    tmux({"display-message", "-p", "#{window_width}x#{window_height}"}, &out);
    return out.substr(0, out.find('\n'));
  }

 private:
  int tmux(std::vector<std::string> arguments, std::string* output = nullptr) const {
    std::vector<std::string> command = {"env", "-u", "TMUX", "LC_ALL=C.UTF-8", "tmux", "-u", "-L", socket_,
                                        "-f", config_};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runTool(command, output);
  }

  std::string socket_, config_, startOutput_;
  bool started_ = false;
};

bool showsBanner(const TerminalScreen& screen) { return screen.text(1, 1, 7) == "Tarsier"; }

bool showsFarewell(const TerminalScreen& screen) {
  return screen.text(12, 15, 49) == "Thank you for using Tarsier - Netmail for RBBS-PC" &&
         screen.text(13, 22, 35) == "Another FINE User-Developed Program";
}

// What the window showed while tarsier ran: the last screen that still
// held the banner (the screen held during the closing pause), how long it
// stood before the farewell screen replaced it, and the farewell screen.
struct WatchedRun {
  std::optional<TerminalScreen> lastRunScreen;
  double lastRunScreenSeconds = 0;
  std::optional<TerminalScreen> farewell;
};

// Reads the window every 50 ms until the farewell screen is complete, for
// at most the time limit.
WatchedRun watchRun(const TmuxWindow& window, std::chrono::seconds limit) {
  WatchedRun run;
  std::string lastCaptured;
  Clock::time_point lastSince{};
  const Clock::time_point deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    const std::string captured = window.captureText();
    const Clock::time_point now = Clock::now();
    const TerminalScreen screen = TerminalScreen::fromCapture(captured, kRows, kColumns);
    if (showsFarewell(screen)) {
      run.farewell = screen;
      if (run.lastRunScreen) run.lastRunScreenSeconds = std::chrono::duration<double>(now - lastSince).count();
      break;
    }
    if (showsBanner(screen)) {
      if (captured != lastCaptured) lastSince = now;  // glyphs or colours changed
      lastCaptured = captured;
      run.lastRunScreen = screen;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return run;
}

// Waits, at most the time limit, until a file exists in the current
// directory.
bool waitForFile(const std::string& name, std::chrono::seconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    if (fs::exists(name)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return fs::exists(name);
}

// Every cell from the first to the last column of the row shows the
// colours, with no attribute (bold, reverse, underline...) set.
::testing::AssertionResult looks(const TerminalScreen& screen, int row, int first, int last, int foreground,
                                 int background) {
  for (int column = first; column <= last; ++column) {
    const ScreenCell& cell = screen.cell(row, column);
    if (cell.foreground != foreground || cell.background != background || cell.attributes != 0)
      return ::testing::AssertionFailure()
             << "row " << row << ", column " << column << " ('" << cell.glyph << "') shows colours "
             << cell.foreground << " on " << cell.background << " with attributes " << cell.attributes
             << ", not " << foreground << " on " << background;
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult blankRows(const TerminalScreen& screen, int first, int last) {
  for (int row = first; row <= last; ++row)
    if (!screen.blankFrom(row, 1))
      return ::testing::AssertionFailure() << "row " << row << " is not blank: " << screen.trimmedRow(row);
  return ::testing::AssertionSuccess();
}

std::string padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

BoardMessage netmail(const std::string& number, const std::string& fromName, const std::string& toName,
                     const std::string& destination) {
  BoardMessage m;
  m.number = number;
  m.fromName = fromName;
  m.toName = toName;
  m.subject = destination;
  return m;
}

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TOOL("tmux");
    board_.writeStandardConfig();
    board_.writeFile("pane.sh", kPaneScript);
  }

  // Starts tarsier in the window and watches it to its farewell screen.
  void runInWindow(int expectedStatus) {
    window_.emplace(board_.path(), "sh pane.sh");
    ASSERT_TRUE(window_->started()) << window_->startOutput();
    ASSERT_EQ(window_->size(), "80x25");
    run_ = watchRun(*window_, std::chrono::seconds(30));
    ASSERT_TRUE(run_.lastRunScreen.has_value()) << "tarsier never showed its banner";
    SCOPED_TRACE("last screen of the run:\n" + run_.lastRunScreen->dump());
    ASSERT_TRUE(run_.farewell.has_value()) << "no farewell screen within 30 seconds";
    ASSERT_TRUE(waitForFile("tarsier.status", std::chrono::seconds(10)));
    EXPECT_EQ(board_.readFile("tarsier.status"), std::to_string(expectedStatus) + "\n");
  }

  // The rows every screen of a run shares: banner, notice, status line,
  // memory line and title bar.
  void expectFixedRows(const TerminalScreen& screen, const std::string& stageText) {
    EXPECT_EQ(screen.text(1), padded("Tarsier - Netmail for RBBS (" TARSIER_VERSION ") ", kColumns));
    EXPECT_TRUE(looks(screen, 1, 1, 34, kAnsiBrightWhite, kAnsiBlack));
    // The notice is too long for the rest of row 1, so it starts row 2.
    const std::string notice = screen.trimmedRow(2);
    EXPECT_GT(notice.size(), 46u) << notice;
    EXPECT_NE(notice.front(), ' ');
    EXPECT_TRUE(looks(screen, 2, 1, static_cast<int>(notice.size()), kAnsiBrightWhite, kAnsiBlack));

    EXPECT_EQ(screen.text(23), padded("STATUS:  " + stageText, kColumns));
    EXPECT_TRUE(looks(screen, 23, 1, 62, kAnsiBrightWhite, kAnsiGreen));

    // Both figures in the number form (a blank, the digits, a blank), 33
    // blanks between them unless large figures leave less room: the line
    // ends before column 80, so that it never scrolls the screen.
    const std::string memory = screen.trimmedRow(24);
    EXPECT_TRUE(std::regex_match(memory, std::regex("Free Memory:   [0-9]+ {2,34}Free Stack Space:   [0-9]+")))
        << memory;
    EXPECT_LE(memory.size() + 1, 79u) << memory;
    EXPECT_TRUE(looks(screen, 24, 1, static_cast<int>(memory.size()) + 1, kAnsiBlack, kAnsiGrey));

    EXPECT_EQ(screen.text(25), padded(std::string(34, ' ') + "Tarsier " TARSIER_SHORT_VERSION, kColumns));
    EXPECT_TRUE(looks(screen, 25, 1, 78, kAnsiBlack, kAnsiGrey));
  }

  // The farewell screen: two lines at rows 12 and 13 from column 15, in the
  // colours in force at the end of the run, on a screen cleared in them.
  void expectFarewell(const TerminalScreen& screen, int background) {
    SCOPED_TRACE("farewell screen:\n" + screen.dump());
    EXPECT_TRUE(blankRows(screen, 1, 11));
    EXPECT_EQ(screen.trimmedRow(12), std::string(14, ' ') + "Thank you for using Tarsier - Netmail for RBBS-PC");
    EXPECT_EQ(screen.trimmedRow(13), std::string(14, ' ') + "       Another FINE User-Developed Program");
    // The reason of a run that did not send everything follows on standard
    // error, under the farewell (it may come after the screen was taken).
    if (!screen.trimmedRow(14).empty()) {
      EXPECT_EQ(screen.trimmedRow(14).rfind("tarsier: ", 0), 0u);
    }
    EXPECT_TRUE(blankRows(screen, 16, kRows));
    EXPECT_TRUE(looks(screen, 12, 15, 14 + 49, kAnsiBrightWhite, background));
    EXPECT_TRUE(looks(screen, 13, 15, 14 + 42, kAnsiBrightWhite, background));
    // tmux shows the cleared cells before the lines (a blank cell keeps only
    // the background it was cleared in).
    for (int row : {12, 13})
      for (int column = 1; column <= 14; ++column)
        EXPECT_EQ(screen.cell(row, column).background, background) << "row " << row << ", column " << column;
  }

  ScratchBoard board_;
  std::optional<TmuxWindow> window_;
  WatchedRun run_;
};

// Two netmails exported after a message whose address is not proper (net
// above 32767): the report is shown in red from row 5, the run goes on, and
// each netmail's progress lines are written from row 5 over it. The last
// netmail's names carry ESC, BEL and 01h and the CP437 letters 82h (é) and
// 94h (ö): shown as their glyphs, the escape sequences in them do nothing
// (ESC c would reset the terminal, ESC [7m turn on reverse video).
TEST_F(TerminalTest, RunScreenWithReportAndControlBytesInNames) {
  MessageBaseBuilder base;
  base.add(netmail("41", "ADAM ADDRESS", "NOBODY", "1:99999/1"))
      .add(netmail("42", "JOHN CALLER", "JANE SYSOP", "1:234/6"))
      .add(netmail("43", "\x1b" "c\x07\x01 REN\x82 M\x94LLER", "J\x94RG \x1b[7m\x82MILE", "1:234/7"));
  base.writeTo("MAINM.DEF");
  runInWindow(3);  // one message skipped
  if (HasFatalFailure()) return;

  const TerminalScreen& screen = *run_.lastRunScreen;
  SCOPED_TRACE("last screen of the run:\n" + screen.dump());
  expectFixedRows(screen, "Writing message to OUTBOUND netmail area             ");
  EXPECT_TRUE(blankRows(screen, 3, 4));

  // The last netmail's progress lines, white on black from row 5.
  EXPECT_EQ(screen.text(5), padded("Creating FTSC-0001 Netmail Packet for 1:234/7", kColumns));
  EXPECT_TRUE(looks(screen, 5, 1, 78, kAnsiBrightWhite, kAnsiBlack));
  const std::string from = "From:  \u2190c\u2022\u263A Ren\u00E9 M\u00F6ller     To:  J\u00F6rg \u2190[7m\u00E9mile";
  EXPECT_EQ(screen.text(6), from + std::string(kColumns - 47, ' '));
  EXPECT_TRUE(looks(screen, 6, 1, 47 + 23, kAnsiBrightWhite, kAnsiBlack));

  // What the progress lines left of the report, still white on red.
  const std::string grin = "Someone must have botched an address on this message <grin>";
  const std::string error = "ERROR!  Error was  6  on message number 41";
  EXPECT_EQ(screen.trimmedRow(7), grin);
  EXPECT_TRUE(looks(screen, 7, 1, static_cast<int>(grin.size()), kAnsiBrightWhite, kAnsiRed));
  EXPECT_EQ(screen.trimmedRow(8), error);
  EXPECT_TRUE(looks(screen, 8, 1, static_cast<int>(error.size()), kAnsiBrightWhite, kAnsiRed));
  EXPECT_TRUE(blankRows(screen, 9, 22));

  // No escape sequence from a name got through: no cell anywhere has an
  // attribute, and the rows above were not cleared.
  for (int row = 1; row <= kRows; ++row)
    for (int column = 1; column <= kColumns; ++column)
      ASSERT_EQ(screen.cell(row, column).attributes, 0u) << "row " << row << ", column " << column;

  // The closing pause holds the screen for a second; stdin is a terminal
  // with no key pressed, so it runs its full length.
  EXPECT_GE(run_.lastRunScreenSeconds, 0.5);
  expectFarewell(*run_.farewell, kAnsiBlack);

  // After tarsier: the whole screen scrolls again, row 25 included, and the
  // colours are the terminal's own.
  board_.writeFile("scroll.go", "");
  ASSERT_TRUE(waitForFile("scroll.done", std::chrono::seconds(10)));
  TerminalScreen after(kRows, kColumns);
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    after = window_->capture();
  } while (Clock::now() < deadline && after.trimmedRow(kRows - 1) != "after 29");
  SCOPED_TRACE("screen after tarsier ended:\n" + after.dump());
  for (int row = 1; row <= kRows; ++row) {
    const std::string line = "after " + std::to_string(row + 5);
    EXPECT_EQ(after.trimmedRow(row), line);
    EXPECT_TRUE(looks(after, row, 1, static_cast<int>(line.size()), kDefaultColour, kDefaultColour));
  }
}

// A netmail exported, then a message for zone 2 on a board without AKA1
// ends the run in the message-text stage: the report stands in red from row 5 through
// the abnormal end's pause of 4 seconds and the closing pause, and the
// farewell screen comes on a screen cleared in red.
TEST_F(TerminalTest, AbnormalEndReportAndRedFarewell) {
  MessageBaseBuilder base;
  base.add(netmail("51", "JOHN CALLER", "JANE SYSOP", "1:234/6")).add(netmail("52", "ZED ZONELESS", "HUB", "2:280/6"));
  base.writeTo("MAINM.DEF");
  runInWindow(1);
  if (HasFatalFailure()) return;

  const TerminalScreen& screen = *run_.lastRunScreen;
  SCOPED_TRACE("last screen of the run:\n" + screen.dump());
  expectFixedRows(screen, "Extracting message text from Netmail Message Base    ");
  EXPECT_TRUE(blankRows(screen, 3, 4));
  const std::vector<std::string> report = {
      "Drat!...Tarsier terminated inside message text export.",
      "The message text may be corrupt in MAINM.DEF",
      "Try running some utility which is supposed to clean house.",
      "ERROR!  Error was  5  on message number 52",
  };
  for (size_t i = 0; i < report.size(); ++i) {
    const int row = 5 + static_cast<int>(i);
    EXPECT_EQ(screen.trimmedRow(row), report[i]);
    EXPECT_TRUE(looks(screen, row, 1, static_cast<int>(report[i].size()), kAnsiBrightWhite, kAnsiRed));
  }
  EXPECT_TRUE(blankRows(screen, 9, 22));

  // 4 seconds after the report, then 1 before the farewell.
  EXPECT_GE(run_.lastRunScreenSeconds, 3.5);
  expectFarewell(*run_.farewell, kAnsiRed);
}

}  // namespace
