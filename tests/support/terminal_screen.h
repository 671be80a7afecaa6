// A terminal's screen as a person sees it, read back from what tmux's
// "capture-pane -p -e" prints: one line of text per row, with SGR colour
// sequences (ESC [ ... m) wherever the look of the cells changes. The
// sequences are replayed into a grid of cells, each holding its glyph, its
// foreground and background colour and its attributes, so tests compare
// colours by cell instead of matching escape strings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Colours in the terminal's numbering: 0-7 the ANSI colours (0 black,
// 1 red, 2 green, 7 grey), 8-15 their bright forms (15 bright white),
// 16-255 the 256-colour palette, kRgbColour | 0xRRGGBB a direct colour,
// kDefaultColour the terminal's own default.
constexpr int kDefaultColour = -1;
constexpr int kRgbColour = 0x1000000;

constexpr int kAnsiBlack = 0;
constexpr int kAnsiRed = 1;
constexpr int kAnsiGreen = 2;
constexpr int kAnsiGrey = 7;
constexpr int kAnsiBrightWhite = 15;

// Attributes, one bit per SGR number that turns them on (1 bold, 2 faint,
// 3 italic, 4 underline, 5 blink, 7 reverse, 8 hidden, 9 crossed out).
constexpr uint32_t kBold = 1u << 1;
constexpr uint32_t kReverse = 1u << 7;

struct ScreenCell {
  std::string glyph = " ";  // one character, in UTF-8
  int foreground = kDefaultColour;
  int background = kDefaultColour;
  uint32_t attributes = 0;
};

class TerminalScreen {
 public:
  TerminalScreen(int rows, int columns);

  // The screen printed by capture-pane -p -e: rows separated by line feeds,
  // cells a row does not reach left blank in the default colours. Control
  // sequences other than SGR are skipped; a row longer than the screen is
  // cut.
  static TerminalScreen fromCapture(std::string_view captured, int rows = 25, int columns = 80);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  // Rows and columns count from 1.
  const ScreenCell& cell(int row, int column) const;
  // The glyphs of length cells from the column on (to the row's end when
  // length is negative).
  std::string text(int row, int column = 1, int length = -1) const;
  // The row's glyphs with trailing blanks removed.
  std::string trimmedRow(int row) const;
  // True when every cell of the row from the column on is a blank.
  bool blankFrom(int row, int column) const;
  // The screen as text, one numbered line per row, for failure messages.
  std::string dump() const;

 private:
  ScreenCell& at(int row, int column);
  int rows_, columns_;
  std::vector<ScreenCell> cells_;
};
