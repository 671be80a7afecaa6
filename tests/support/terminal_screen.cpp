/*
 * Replays captured terminal text into a fixed grid of cells and reads the grid back as text.
 * fromCapture walks the bytes once and keeps a current look, which applySgr updates at each SGR
 * sequence and which is copied into the cells written after it. The text readers fetch their cells
 * through cell, which checks the 1-based position and throws when it lies outside the grid.
 */
#include "support/terminal_screen.h"

#include <stdexcept>

namespace {

// The numbers of an SGR sequence's parameter text; an empty parameter is 0.
// A parameter with sub-parameters ("4:3") counts by its first number.
std::vector<int> sgrNumbers(std::string_view parameters) {
  std::vector<int> numbers;
  size_t start = 0;
  // The <= gives an empty text one pass, so "ESC [ m" yields {0}, a reset, and "1;" yields {1, 0}.
  while (start <= parameters.size()) {
    size_t end = parameters.find(';', start);
    if (end == std::string_view::npos) end = parameters.size();
    int value = 0;
    for (size_t i = start; i < end && parameters[i] != ':'; ++i)
      if (parameters[i] >= '0' && parameters[i] <= '9') value = value * 10 + (parameters[i] - '0');
    numbers.push_back(value);
    start = end + 1;
  }
  return numbers;
}

// An extended colour (38 or 48) from the numbers after it; moves i past them.
int extendedColour(const std::vector<int>& numbers, size_t& i) {
  // For "38;5;208" i moves from the 38 to the 208, the last number used, because the caller's loop
  // steps on from there. When numbers are missing, i stays put and those that follow are read as
  // codes of their own.
  if (i + 1 < numbers.size() && numbers[i + 1] == 5 && i + 2 < numbers.size()) {
    i += 2;
    return numbers[i];
  }
  if (i + 1 < numbers.size() && numbers[i + 1] == 2 && i + 4 < numbers.size()) {
    // 255, 128, 0 gives 0x1FF8000. The flag bit lies above the 24 colour bits, so a direct black
    // stays distinct from palette colour 0.
    int colour = kRgbColour | (numbers[i + 2] << 16) | (numbers[i + 3] << 8) | numbers[i + 4];
    i += 4;
    return colour;
  }
  return kDefaultColour;
}

// The look that the following cells take after an SGR sequence.
void applySgr(std::string_view parameters, ScreenCell& look) {
  std::vector<int> numbers = sgrNumbers(parameters);
  for (size_t i = 0; i < numbers.size(); ++i) {
    int n = numbers[i];
    if (n == 0) {
      look.foreground = look.background = kDefaultColour;
      look.attributes = 0;
    } else if (n >= 1 && n <= 9) {
      look.attributes |= 1u << n;
    } else if (n == 21) {
      look.attributes |= 1u << 4;  // double underline
    } else if (n == 22) {
      // Bold and faint share this one code for turning off, so both bits go.
      look.attributes &= ~((1u << 1) | (1u << 2));
    } else if (n >= 23 && n <= 29) {
      // The code less 20 is the bit to clear: 27 ends reverse (bit 7), and 24 also ends the double
      // underline, which shares bit 4.
      look.attributes &= ~(1u << (n - 20));
    } else if (n >= 30 && n <= 37) {
      look.foreground = n - 30;
    } else if (n == 38) {
      look.foreground = extendedColour(numbers, i);
    } else if (n == 39) {
      look.foreground = kDefaultColour;
    } else if (n >= 40 && n <= 47) {
      look.background = n - 40;
    } else if (n == 48) {
      look.background = extendedColour(numbers, i);
    } else if (n == 49) {
      look.background = kDefaultColour;
    } else if (n >= 90 && n <= 97) {
      look.foreground = n - 90 + 8;
    } else if (n >= 100 && n <= 107) {
      look.background = n - 100 + 8;
    }
  }
}

// The length of the UTF-8 sequence that begins with this byte.
size_t utf8Length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

TerminalScreen::TerminalScreen(int rows, int columns)
    : rows_(rows), columns_(columns), cells_(static_cast<size_t>(rows * columns)) {}

ScreenCell& TerminalScreen::at(int row, int column) {
  // Unchecked, unlike cell: the caller must keep both numbers in range. With 80 columns, row 2,
  // column 1 is index 80.
  return cells_[static_cast<size_t>((row - 1) * columns_ + (column - 1))];
}

const ScreenCell& TerminalScreen::cell(int row, int column) const {
  if (row < 1 || row > rows_ || column < 1 || column > columns_)
    throw std::out_of_range("no cell at row " + std::to_string(row) + ", column " + std::to_string(column));
  return cells_[static_cast<size_t>((row - 1) * columns_ + (column - 1))];
}

TerminalScreen TerminalScreen::fromCapture(std::string_view captured, int rows, int columns) {
  TerminalScreen screen(rows, columns);
  ScreenCell look;  // the colours and attributes in force; they carry over row ends
  int row = 1, column = 1;
  size_t i = 0;
  while (i < captured.size() && row <= rows) {
    unsigned char byte = static_cast<unsigned char>(captured[i]);
    if (byte == '\n') {
      ++row;
      column = 1;
      ++i;
    } else if (byte == 0x1B && i + 1 < captured.size() && captured[i + 1] == '[') {
      size_t end = i + 2;
      while (end < captured.size() && !(captured[end] >= 0x40 && captured[end] <= 0x7E)) ++end;
      if (end < captured.size() && captured[end] == 'm') applySgr(captured.substr(i + 2, end - i - 2), look);
      // A sequence cut off by the end of the capture leaves end at the size, so i passes it and
      // the loop stops with nothing applied.
      i = end + 1;
    } else if (byte < 0x20 || byte == 0x7F) {
      ++i;  // a control byte shows nothing
    } else {
      // The minimum keeps a character cut short at the end of the capture from reaching past it.
      size_t length = std::min(utf8Length(byte), captured.size() - i);
      if (column <= columns) {
        ScreenCell& cell = screen.at(row, column);
        // This overwrites the glyph too, with the look's blank, so the glyph must be set
        // afterwards.
        cell = look;
        cell.glyph = std::string(captured.substr(i, length));
      }
      // The column counts on past the right edge, which drops the rest of a long row until its
      // line feed.
      ++column;
      i += length;
    }
  }
  return screen;
}

std::string TerminalScreen::text(int row, int column, int length) const {
  // Column 5 with length 3 ends at column 7; the row's end caps it.
  int last = length < 0 ? columns_ : std::min(columns_, column + length - 1);
  std::string out;
  for (int c = column; c <= last; ++c) out += cell(row, c).glyph;
  return out;
}

std::string TerminalScreen::trimmedRow(int row) const {
  std::string out = text(row);
  size_t end = out.find_last_not_of(' ');
  return end == std::string::npos ? "" : out.substr(0, end + 1);
}

bool TerminalScreen::blankFrom(int row, int column) const {
  for (int c = column; c <= columns_; ++c)
    if (cell(row, c).glyph != " ") return false;
  return true;
}

std::string TerminalScreen::dump() const {
  std::string out;
  for (int row = 1; row <= rows_; ++row) {
    std::string number = std::to_string(row);
    // Numbers are padded to two places (" 5|"); the minimum keeps the unsigned subtraction from
    // wrapping at three digits.
    out += std::string(2 - std::min<size_t>(2, number.size()), ' ') + number + "|" + trimmedRow(row) + "\n";
  }
  return out;
}
