// The 80x25 colour console that the run writes its progress on. The model
// (cells, cursor, colours, the writing rule, scrolling of rows 1-24) is kept
// here so that tests can inspect the screen; a ConsoleOutput draws every
// change on a real terminal or as plain text.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

inline constexpr int kConsoleRows = 25;
inline constexpr int kConsoleColumns = 80;
inline constexpr int kScrollBottomRow = 24;  // rows 1-24 scroll; row 25 never moves

// The rows of the run's screen.
inline constexpr int kMessageAreaTopRow = 5;  // where progress lines and reports begin
inline constexpr int kStatusRow = 23;         // the step in progress
inline constexpr int kMemoryRow = 24;         // the memory line
inline constexpr int kTitleRow = 25;          // the title bar

// Colour numbers of the PC text palette used by the run.
namespace Colour {
inline constexpr uint8_t kBlack = 0;
inline constexpr uint8_t kGreen = 2;
inline constexpr uint8_t kRed = 4;
inline constexpr uint8_t kBrightWhite = 15;
}  // namespace Colour

struct Cell {
  char glyph = ' ';
  uint8_t foreground = Colour::kBrightWhite;
  uint8_t background = Colour::kBlack;
  bool operator==(const Cell&) const = default;
};

// Receives every change of the console model, to draw it somewhere.
class ConsoleOutput {
 public:
  virtual ~ConsoleOutput() = default;
  virtual void cleared(uint8_t foreground, uint8_t background) = 0;
  virtual void cursorMoved(int row, int column) = 0;
  virtual void put(int row, int column, const Cell& cell) = 0;
  // The glyphs written from row, column on, all on that row and in the same
  // colours: one call for a whole run of a text. By default a put per cell.
  virtual void putRun(int row, int column, std::string_view glyphs, uint8_t foreground, uint8_t background);
  virtual void lineEnded() = 0;
  // A text ran past column 80 and goes on at the start of the next row: a
  // line end on the screen, by default, but none of the text's own.
  virtual void lineWrapped() { lineEnded(); }
  // The text's own line end after such a wrap, which the screen's cursor
  // has already taken.
  virtual void wrappedLineEnded() {}
  virtual void scrolled(uint8_t foreground, uint8_t background) = 0;
  virtual void bell() = 0;
  // True for a plain transcript (a log file, a pipe), which shows the lines
  // written but not the screen's fixed rows.
  virtual bool isTranscript() const { return false; }
  // A line of its own that only a transcript shows, gathered with the lines
  // around it (a screen shows its text on a fixed row instead).
  virtual void transcriptLine(std::string_view) {}
  // Shows what has been drawn so far (an output that collects its drawing
  // sends it here in one piece); the run calls it once per message.
  virtual void refresh() {}
  // Shows everything drawn so far at once: before a pause, after a bell.
  virtual void show() { refresh(); }
};

class Console {
 public:
  Console();

  // Fills the screen with blanks in the colours in force; cursor to 1,1.
  void clear();
  // Rows 1-25, columns 1-80; positions outside are clamped.
  void locate(int row, int column);
  void setColours(uint8_t foreground, uint8_t background);
  int currentRow() const { return row_; }
  int currentColumn() const { return column_; }
  uint8_t foreground() const { return foreground_; }
  uint8_t background() const { return background_; }
  // Writes the text at the cursor: a text longer than the rest of the row
  // starts on the next row unless the cursor is at column 1.
  void write(std::string_view text);
  // Writes the texts one after another, each by the rule above; texts that
  // fit the rest of the row together go on as one run.
  void write(std::initializer_list<std::string_view> texts);
  void writeLine(std::string_view text);
  void writeLine(std::initializer_list<std::string_view> texts);
  // Sounds the bell, then ends the line.
  // text as a line of the transcript only, leaving the screen as it is
  // (see ConsoleOutput::transcriptLine).
  void writeTranscriptLine(std::string_view text);
  void bell();
  // Waits the seconds, or less when a key is pressed.
  void pause(int seconds);
  // Shows what has been drawn: the run calls it once per message. Every
  // pause and bell shows everything at once.
  void refresh();

  Cell cell(int row, int column) const;
  // The characters of a row, 80 of them.
  std::string rowText(int row) const;

  void setOutput(ConsoleOutput* output) {
    output_ = output;
    transcript_ = output && output->isTranscript();
  }
  // False while the console goes out as a plain transcript: the status
  // line and the memory line are then not redrawn for every message.
  bool drawsEveryMessage() const { return !transcript_; }
  // Replaces the real wait (tests make pauses instant and count them).
  void setPauseHandler(std::function<void(int)> handler) { pauseHandler_ = std::move(handler); }

  // Back to a blank screen, cursor 1,1, white on black, no output, real pauses.
  void reset();

 private:
  // Rows 1-24 are a ring: scrolling moves where row 1 is kept, not the
  // cells. Row 25 is kept after them.
  size_t storedRow(int row) const {
    if (row > kScrollBottomRow) return kScrollBottomRow;
    size_t stored = static_cast<size_t>(row - 1) + scrollTop_;
    return stored < kScrollBottomRow ? stored : stored - kScrollBottomRow;
  }
  void fillRow(size_t stored, uint8_t foreground, uint8_t background);
  void endLine(bool wrapped = false);
  void lineEnd();
  size_t columnsLeft() const { return static_cast<size_t>(kConsoleColumns + 1 - column_); }
  // Where glyphs go from the cursor on (as many as fit the row's rest).
  char* runAtCursor() { return glyphs_[storedRow(row_)].data() + (column_ - 1); }
  // The glyphs just placed at the cursor take its colours and go to the
  // output; the cursor moves on past them.
  void endRun(size_t length);

  // The screen by rows of glyphs beside rows of their colours, so that a
  // run of text goes in with one copy and two fills.
  using GlyphRow = std::array<char, kConsoleColumns>;
  using ColourRow = std::array<uint8_t, kConsoleColumns>;
  std::array<GlyphRow, kConsoleRows> glyphs_;
  std::array<ColourRow, kConsoleRows> foregrounds_;
  std::array<ColourRow, kConsoleRows> backgrounds_;
  size_t scrollTop_ = 0;  // where row 1 is kept among the first 24
  int row_ = 1;
  int column_ = 1;
  bool wrapPending_ = false;  // the last character went into column 80
  uint8_t foreground_ = Colour::kBrightWhite;
  uint8_t background_ = Colour::kBlack;
  ConsoleOutput* output_ = nullptr;
  bool transcript_ = false;  // output_ is a plain transcript
  std::function<void(int)> pauseHandler_;
};

extern Console console;

// The fixed rows. showStatusPanel draws the memory line (row 24) and the
// title bar (row 25) and brings the cursor back to its row, or to row 5
// when it had reached the status rows.
void showStatusPanel();
// A step's text on the status line, row 23 from column 10, white on green.
void showStage(std::string_view text);
// showStage, then the cursor back to column 1 of the row it was on.
void showStageKeepingRow(std::string_view text);
