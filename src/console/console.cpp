// The console model and the three routines that draw its fixed rows.
#include "console/console.h"

#include <algorithm>
#include <string>

#include "common/text.h"
#include "console/system_figures.h"

Console console;

namespace {

constexpr int kStageColumn = 10;

constexpr std::string_view kFreeMemoryLabel = "Free Memory:  ";
constexpr std::string_view kFreeStackLabel = "Free Stack Space:  ";
constexpr size_t kMemoryLineGap = 33;  // blanks between the two figures
constexpr std::string_view kTitleBar =
    "                                  Tarsier .57                                 ";

}  // namespace

Console::Console() = default;

void Console::reset() {
  cells_ = {};
  row_ = 1;
  column_ = 1;
  wrapPending_ = false;
  foreground_ = Colour::kBrightWhite;
  background_ = Colour::kBlack;
  output_ = nullptr;
  pauseHandler_ = nullptr;
}

void Console::clear() {
  Cell blank{' ', foreground_, background_};
  for (auto& row : cells_) row.fill(blank);
  row_ = 1;
  column_ = 1;
  wrapPending_ = false;
  if (output_) output_->cleared(foreground_, background_);
}

void Console::locate(int row, int column) {
  row_ = std::clamp(row, 1, kConsoleRows);
  column_ = std::clamp(column, 1, kConsoleColumns);
  wrapPending_ = false;
  if (output_) output_->cursorMoved(row_, column_);
}

void Console::setColours(uint8_t foreground, uint8_t background) {
  foreground_ = foreground;
  background_ = background;
}

// Moves to column 1 of the next row; at the bottom of the scrolling region
// (or below it) rows 1-24 move up by one and the cursor stays on row 24.
void Console::endLine() {
  column_ = 1;
  if (row_ < kScrollBottomRow) {
    ++row_;
  } else {
    std::move(cells_.begin() + 1, cells_.begin() + kScrollBottomRow, cells_.begin());
    cells_[kScrollBottomRow - 1].fill(Cell{' ', foreground_, background_});
    row_ = kScrollBottomRow;
    if (output_) output_->scrolled(foreground_, background_);
  }
  if (output_) output_->lineEnded();
}

void Console::putCharacter(char c) {
  Cell cell{c, foreground_, background_};
  cells_[row_ - 1][column_ - 1] = cell;
  if (output_) output_->put(row_, column_, cell);
  wrapPending_ = false;
  if (column_ < kConsoleColumns) {
    ++column_;
  } else {
    endLine();
    wrapPending_ = true;
  }
}

void Console::write(std::string_view text) {
  int columnsLeft = kConsoleColumns + 1 - column_;
  if (column_ != 1 && text.size() > static_cast<size_t>(columnsLeft)) endLine();
  for (char c : text) putCharacter(c);
}

// A line end right after a character in column 80 finds the cursor already
// moved down by the wrap, and moves it no further.
void Console::lineEnd() {
  if (wrapPending_) {
    wrapPending_ = false;
    return;
  }
  endLine();
}

void Console::writeLine(std::string_view text) {
  write(text);
  lineEnd();
}

void Console::bell() {
  if (output_) output_->bell();
  lineEnd();
  refresh();
}

void Console::refresh() {
  if (output_) output_->refresh();
}

void Console::pause(int seconds) {
  refresh();
  if (pauseHandler_) {
    pauseHandler_(seconds);
    return;
  }
  waitForKeyOrTimeout(seconds);
}

std::string Console::rowText(int row) const {
  std::string text;
  for (const Cell& cell : cells_[row - 1]) text += cell.glyph;
  return text;
}

void showStatusPanel() {
  int rememberedRow = console.currentRow();
  console.locate(kMemoryRow, 1);
  console.setColours(Colour::kBlack, Colour::kBrightWhite);
  std::string memory = numberForm(freeMemoryBytes());
  std::string stack = numberForm(freeStackBytes());
  // The gap shrinks when large figures would make the line reach column 80:
  // a character there moves the cursor on, which on row 24 scrolls the
  // screen. So the memory line ends in column 79 at the latest.
  constexpr size_t kLongestLine = kConsoleColumns - 1;
  size_t fixed = kFreeMemoryLabel.size() + memory.size() + kFreeStackLabel.size() + stack.size();
  size_t gap = fixed + kMemoryLineGap <= kLongestLine
                   ? kMemoryLineGap
                   : (fixed < kLongestLine ? kLongestLine - fixed : 1);
  console.write(kFreeMemoryLabel);
  console.write(memory);
  console.write(std::string(gap, ' ') + std::string(kFreeStackLabel));
  console.write(stack);
  console.locate(kTitleRow, 1);
  console.write(kTitleBar);
  console.setColours(Colour::kBrightWhite, Colour::kBlack);
  console.locate(rememberedRow >= kStatusRow ? kMessageAreaTopRow : rememberedRow, 1);
}

void showStage(std::string_view text) {
  console.locate(kStatusRow, kStageColumn);
  console.setColours(Colour::kBrightWhite, Colour::kGreen);
  console.write(text);
}

void showStageKeepingRow(std::string_view text) {
  int rememberedRow = console.currentRow();
  showStage(text);
  console.locate(rememberedRow, 1);
}
