// The 80x25 console model: the writing rule, scrolling of rows 1-24, and
// the fixed rows drawn by showStatusPanel, showStage and showStageKeepingRow.
#include "console/console.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "common/version.h"
#include "console/system_figures.h"

namespace {

// A text whose characters show where each one went: A-Z over and over.
std::string letters(size_t length) {
  std::string text;
  for (size_t i = 0; i < length; ++i) text += static_cast<char>('A' + i % 26);
  return text;
}

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { console.reset(); }
  void TearDown() override {
    console.reset();
    fixMemoryFigures(std::nullopt);
  }

  static void expectCursor(int row, int column) {
    EXPECT_EQ(console.currentRow(), row);
    EXPECT_EQ(console.currentColumn(), column);
  }
  static void expectColours(uint8_t foreground, uint8_t background) {
    EXPECT_EQ(console.foreground(), foreground);
    EXPECT_EQ(console.background(), background);
  }
};

struct WriteCase {
  const char* what;
  int row, column;       // cursor before
  size_t length;         // of the text
  bool endsLine;         // writeLine rather than write
  int textRow, textColumn;  // where the first character lands
  int cursorRow, cursorColumn;
};

const WriteCase kWriteCases[] = {
    {"64 characters from column 1 fit", 5, 1, 64, false, 5, 1, 5, 65},
    {"50 characters at column 40 start on the next row", 5, 40, 50, false, 6, 1, 6, 51},
    {"41 characters at column 40 fill the row", 5, 40, 41, false, 5, 40, 6, 1},
    {"42 characters at column 40 start on the next row", 5, 40, 42, false, 6, 1, 6, 43},
    {"1 character at column 80 fits", 5, 80, 1, false, 5, 80, 6, 1},
    {"2 characters at column 80 start on the next row", 5, 80, 2, false, 6, 1, 6, 3},
    {"the notice after the banner starts on row 2", 1, 35, 78, false, 2, 1, 2, 79},
    {"100 characters from column 1 wrap after column 80", 5, 1, 100, false, 5, 1, 6, 21},
    {"a line of 79 characters", 5, 1, 79, true, 5, 1, 6, 1},
    {"a line of 80 characters moves down one row only", 5, 1, 80, true, 5, 1, 6, 1},
    {"a line ending in column 80 from column 41", 5, 41, 40, true, 5, 41, 6, 1},
    {"a line of 81 characters", 5, 1, 81, true, 5, 1, 7, 1},
    {"a line of 160 characters", 5, 1, 160, true, 5, 1, 7, 1},
    {"an empty line", 5, 10, 0, true, 5, 10, 6, 1},
};

TEST_F(ConsoleTest, WritingRule) {
  for (const WriteCase& c : kWriteCases) {
    SCOPED_TRACE(c.what);
    console.reset();
    console.locate(c.row, c.column);
    std::string text = letters(c.length);
    if (c.endsLine) console.writeLine(text);
    else console.write(text);
    if (!text.empty()) {
      EXPECT_EQ(console.cell(c.textRow, c.textColumn).glyph, 'A');
      // A text moved to the next row leaves its first row untouched.
      if (c.textRow != c.row) {
        EXPECT_EQ(console.cell(c.row, c.column).glyph, ' ');
      }
      // After column 80 the text goes on at column 1 of the next row.
      if (c.length > 81u - c.textColumn) {
        EXPECT_EQ(console.cell(c.textRow + 1, 1).glyph, text[81 - c.textColumn]);
      }
    }
    expectCursor(c.cursorRow, c.cursorColumn);
  }
}

TEST_F(ConsoleTest, BellShowsNothingAndEndsTheLine) {
  console.locate(5, 1);
  console.write(letters(80));
  console.bell();  // right after column 80: one row down only
  expectCursor(6, 1);
  console.write("x");
  console.bell();
  expectCursor(7, 1);
  EXPECT_EQ(console.rowText(6), "x" + std::string(79, ' '));
}

TEST_F(ConsoleTest, ClearFillsTheScreenInTheColoursInForce) {
  console.locate(9, 9);
  console.write("left over");
  console.setColours(Colour::kBrightWhite, Colour::kRed);
  console.clear();
  expectCursor(1, 1);
  for (int row = 1; row <= kConsoleRows; ++row)
    for (int column = 1; column <= kConsoleColumns; ++column)
      ASSERT_EQ(console.cell(row, column), (Cell{' ', Colour::kBrightWhite, Colour::kRed})) << row << "," << column;
}

TEST_F(ConsoleTest, LineEndOnRow24ScrollsRows1To24AndRow25Stays) {
  console.locate(25, 1);
  console.write("title bar");
  console.locate(1, 1);
  for (int row = 1; row <= 23; ++row) console.writeLine("row " + std::to_string(row));
  expectCursor(24, 1);
  EXPECT_EQ(console.rowText(1).substr(0, 5), "row 1");
  console.setColours(Colour::kBrightWhite, Colour::kRed);
  console.writeLine("row 24");
  expectCursor(24, 1);
  EXPECT_EQ(console.rowText(1).substr(0, 6), "row 2 ");
  EXPECT_EQ(console.rowText(23).substr(0, 6), "row 24");
  EXPECT_EQ(console.rowText(24), std::string(80, ' '));
  EXPECT_EQ(console.cell(24, 1).background, Colour::kRed) << "the new row takes the colours in force";
  EXPECT_EQ(console.rowText(25).substr(0, 10), "title bar ");

  // A character after column 80 of row 24 scrolls as well.
  console.locate(24, 1);
  console.write(letters(81));
  expectCursor(24, 2);
  EXPECT_EQ(console.rowText(23), letters(80));
  EXPECT_EQ(console.cell(24, 1).glyph, letters(81)[80]);
  EXPECT_EQ(console.rowText(25).substr(0, 10), "title bar ");
}

// Many line ends at the bottom: every row keeps its place however often
// the screen has scrolled, and a clear starts it afresh.
TEST_F(ConsoleTest, ScrollingManyTimesKeepsEveryRowInPlace) {
  console.locate(25, 1);
  console.write("title bar");
  console.locate(1, 1);
  for (int line = 1; line <= 60; ++line) console.writeLine("line " + std::to_string(line));
  for (int row = 1; row <= 23; ++row) ASSERT_EQ(console.rowText(row).substr(0, 8), "line " + std::to_string(37 + row) + " ") << row;
  EXPECT_EQ(console.rowText(24), std::string(80, ' '));
  EXPECT_EQ(console.rowText(25).substr(0, 10), "title bar ");
  console.locate(10, 3);
  console.write("here");
  EXPECT_EQ(console.rowText(10).substr(0, 8), "lihere7 ");  // over "line 47"
  console.clear();
  for (int row = 1; row <= kConsoleRows; ++row) ASSERT_EQ(console.rowText(row), std::string(80, ' ')) << row;
  console.writeLine("top");
  EXPECT_EQ(console.rowText(1).substr(0, 4), "top ");
}

// Every change as a cell or an event, whatever runs the console hands over.
class EventRecord : public ConsoleOutput {
 public:
  void cleared(uint8_t, uint8_t) override { events += "[clear]"; }
  void cursorMoved(int row, int column) override { events += "[at " + std::to_string(row) + "," + std::to_string(column) + "]"; }
  void put(int row, int column, const Cell& cell) override {
    events += "(" + std::to_string(row) + "," + std::to_string(column) + ":" + cell.glyph + ")";
  }
  void lineEnded() override { events += "[end]"; }
  void scrolled(uint8_t, uint8_t) override { events += "[scroll]"; }
  void bell() override { events += "[bell]"; }
  std::string events;
};

// Texts written together go where the same texts written one by one go.
TEST_F(ConsoleTest, TextsWrittenTogetherMeetTheRuleOneByOne) {
  const struct {
    const char* what;
    int row, column;
    std::vector<size_t> lengths;
  } cases[] = {
      {"a progress line that fits", 5, 1, {33, 5, 25, 15}},
      {"filling the row to column 80", 5, 1, {40, 25, 15}},
      {"from column 41 to column 80", 5, 41, {20, 20}},
      {"a routed line too long for the row", 5, 1, {33, 5, 25, 5, 23, 15}},
      {"names too long for the row", 5, 1, {7, 31, 5, 5, 31, 23}},
      {"a text that starts on the next row", 5, 70, {5, 10}},
      {"empty texts", 5, 9, {0, 0}},
      {"on row 24, scrolling", 24, 1, {60, 30}},
      {"one text longer than a row", 5, 10, {2, 100, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Six texts, the ones of the case and empty ones after them.
    std::vector<std::string> texts;
    char letter = 'a';
    for (size_t length : c.lengths) texts.push_back(std::string(length, letter++));
    texts.resize(6);
    auto run = [&](bool together) {
      console.reset();
      EventRecord record;
      console.setOutput(&record);
      console.locate(c.row, c.column);
      if (together) {
        console.writeLine({texts[0], texts[1], texts[2], texts[3], texts[4], texts[5]});
      } else {
        for (size_t i = 0; i + 1 < texts.size(); ++i) console.write(texts[i]);
        console.writeLine(texts.back());
      }
      std::string screen;
      for (int row = 1; row <= kConsoleRows; ++row) screen += console.rowText(row) + "\n";
      console.setOutput(nullptr);
      return record.events + "|" + screen + std::to_string(console.currentRow()) + "," +
             std::to_string(console.currentColumn());
    };
    EXPECT_EQ(run(true), run(false));
  }
}

TEST_F(ConsoleTest, StatusPanelBringsTheCursorBack) {
  struct Case {
    int row;
    int backTo;
  };
  const Case cases[] = {{1, 1}, {2, 2}, {5, 5}, {22, 22}, {23, 5}, {24, 5}, {25, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    console.reset();
    console.setColours(Colour::kBrightWhite, Colour::kGreen);
    console.locate(c.row, 37);
    showStatusPanel();
    expectCursor(c.backTo, 1);
    expectColours(Colour::kBrightWhite, Colour::kBlack);
  }
}

const std::string kTitleBar = "                                  Tarsier " TARSIER_SHORT_VERSION "                                 ";

TEST_F(ConsoleTest, MemoryLineAndTitleBar) {
  fixMemoryFigures(MemoryFigures{60000, 1234});
  console.locate(12, 5);
  showStatusPanel();
  std::string memoryLine = "Free Memory:   60000 " + std::string(33, ' ') + "Free Stack Space:   1234 ";
  EXPECT_EQ(console.rowText(24), memoryLine + " ");
  EXPECT_EQ(console.rowText(25).substr(0, 78), kTitleBar);
  for (size_t column = 1; column <= memoryLine.size(); ++column)
    EXPECT_EQ(console.cell(24, column).foreground * 16 + console.cell(24, column).background, 0 * 16 + 15) << column;
  for (size_t column = 1; column <= kTitleBar.size(); ++column)
    EXPECT_EQ(console.cell(25, column).foreground * 16 + console.cell(25, column).background, 0 * 16 + 15) << column;
}

// However large the figures, the memory line stays on row 24 and the
// message area does not scroll.
TEST_F(ConsoleTest, MemoryLineNeverScrollsTheScreen) {
  constexpr int64_t kHuge = std::numeric_limits<int64_t>::max();
  const std::optional<MemoryFigures> cases[] = {
      std::nullopt,  // what this machine reports
      MemoryFigures{0, 0},
      MemoryFigures{600000, 1234},  // 80 characters with the full gap
      MemoryFigures{25769803776, 8388608},
      MemoryFigures{kHuge, 8388608},
      MemoryFigures{kHuge, kHuge},
  };
  for (const auto& figures : cases) {
    SCOPED_TRACE(figures ? std::to_string(figures->freeMemory) + " " + std::to_string(figures->freeStack)
                         : "this machine");
    console.reset();
    fixMemoryFigures(figures);
    console.locate(1, 1);
    console.write("banner");
    console.locate(22, 1);
    console.write("last progress line");
    showStatusPanel();
    EXPECT_EQ(console.rowText(1).substr(0, 7), "banner ");
    EXPECT_EQ(console.rowText(22).substr(0, 19), "last progress line ");
    EXPECT_EQ(console.rowText(24).substr(0, 14), "Free Memory:  ");
    EXPECT_NE(console.rowText(24).find("Free Stack Space:  "), std::string::npos);
    if (figures) {
      std::string row = console.rowText(24);
      EXPECT_EQ(row.substr(14, std::to_string(figures->freeMemory).size() + 2),
                " " + std::to_string(figures->freeMemory) + " ");
      EXPECT_NE(row.find("Free Stack Space:   " + std::to_string(figures->freeStack) + " "), std::string::npos);
    }
    EXPECT_EQ(console.rowText(25).substr(0, 78), kTitleBar);
    expectCursor(22, 1);
  }
}

const std::string kFirstStatus = "STATUS:  Initializing Tarsier configuration                   ";
const std::string kLooking = "Looking for NEW mail to export                       ";
const std::string kWriting = "Writing message to OUTBOUND netmail area             ";

TEST_F(ConsoleTest, StageTextReplacesTheFirstStatusTextFromColumn10) {
  ASSERT_EQ(kFirstStatus.size(), 62u);
  ASSERT_EQ(kLooking.size(), 53u);
  console.locate(23, 1);
  console.setColours(Colour::kBrightWhite, Colour::kGreen);
  console.write(kFirstStatus);
  console.setColours(Colour::kBrightWhite, Colour::kBlack);
  showStage(kLooking);
  EXPECT_EQ(console.rowText(23), "STATUS:  " + kLooking + std::string(18, ' '));
  expectCursor(23, 63);
  expectColours(Colour::kBrightWhite, Colour::kGreen);
  EXPECT_EQ(console.cell(23, 10), (Cell{'L', Colour::kBrightWhite, Colour::kGreen}));
  showStage(kWriting);
  EXPECT_EQ(console.rowText(23), "STATUS:  " + kWriting + std::string(18, ' '));
}

TEST_F(ConsoleTest, StageKeepingRowReturnsToColumn1OfTheRow) {
  console.locate(7, 30);
  showStageKeepingRow(kWriting);
  expectCursor(7, 1);
  expectColours(Colour::kBrightWhite, Colour::kGreen);
  EXPECT_EQ(console.rowText(23).substr(9, 53), kWriting);
}

// Pauses end early when standard input has something to read.
#ifdef _WIN32
class PauseTest : public ::testing::Test {
 protected:
  void SetUp() override { savedInput_ = GetStdHandle(STD_INPUT_HANDLE); }
  void TearDown() override { SetStdHandle(STD_INPUT_HANDLE, savedInput_); }
  // Seconds that a pause of the given length took with the handle as standard input.
  static double pauseWith(HANDLE input, int seconds) {
    SetStdHandle(STD_INPUT_HANDLE, input);
    auto start = std::chrono::steady_clock::now();
    console.pause(seconds);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

 private:
  HANDLE savedInput_ = INVALID_HANDLE_VALUE;
};

TEST_F(PauseTest, EndOfInputAndWaitingDataEndThePause) {
  HANDLE nul = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(nul, INVALID_HANDLE_VALUE);
  EXPECT_LT(pauseWith(nul, 5), 1.0);
  CloseHandle(nul);
  EXPECT_LT(pauseWith(INVALID_HANDLE_VALUE, 5), 1.0) << "no standard input at all";

  HANDLE readEnd = nullptr, writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  EXPECT_GE(pauseWith(readEnd, 1), 0.9) << "an open pipe without data waits the full time";
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(writeEnd, "x", 1, &written, nullptr));
  EXPECT_LT(pauseWith(readEnd, 5), 1.0);
  CloseHandle(writeEnd);
  EXPECT_LT(pauseWith(readEnd, 5), 1.0);
  CloseHandle(readEnd);
}

TEST_F(PauseTest, KeyOnATerminalEndsThePauseAndIsConsumed) {
  GTEST_SKIP() << "needs Linux: a pseudo-terminal to type the key into";
}
#else
// Pauses end early when standard input has something to read.
class PauseTest : public ::testing::Test {
 protected:
  void SetUp() override { savedInput_ = dup(STDIN_FILENO); }
  void TearDown() override {
    dup2(savedInput_, STDIN_FILENO);
    close(savedInput_);
  }
  // Seconds that a pause of the given length took with fd as standard input.
  static double pauseWith(int fd, int seconds) {
    dup2(fd, STDIN_FILENO);
    auto start = std::chrono::steady_clock::now();
    console.pause(seconds);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

 private:
  int savedInput_ = -1;
};

TEST_F(PauseTest, EndOfInputAndWaitingDataEndThePause) {
  int devNull = open("/dev/null", O_RDONLY);
  EXPECT_LT(pauseWith(devNull, 5), 1.0);
  close(devNull);

  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  EXPECT_GE(pauseWith(pipeEnds[0], 1), 0.9) << "an open pipe without data waits the full time";
  ASSERT_EQ(write(pipeEnds[1], "x", 1), 1);
  EXPECT_LT(pauseWith(pipeEnds[0], 5), 1.0);
  close(pipeEnds[1]);
  EXPECT_LT(pauseWith(pipeEnds[0], 5), 1.0);
  close(pipeEnds[0]);
}

TEST_F(PauseTest, KeyOnATerminalEndsThePauseAndIsConsumed) {
  int master = -1, terminal = -1;
  ASSERT_EQ(openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(terminal, &before), 0);
  ASSERT_TRUE(before.c_lflag & ICANON);
  ASSERT_EQ(write(master, "k", 1), 1);  // a key, no line end
  EXPECT_LT(pauseWith(terminal, 5), 1.0);
  termios after{};
  ASSERT_EQ(tcgetattr(terminal, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag) << "canonical mode and echo restored";
  pollfd input{terminal, POLLIN, 0};
  EXPECT_EQ(poll(&input, 1, 0), 0) << "the key was consumed";
  close(terminal);
  close(master);
}

#endif

}  // namespace
