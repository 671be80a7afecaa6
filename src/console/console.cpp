// The console model and the three routines that draw its fixed rows.
#include "console/console.h"

#include <algorithm>
#include <array>
#include <string>

#include "common/text.h"
#include "common/version.h"
#include "console/system_figures.h"

Console console;

namespace {

constexpr int kStageColumn = 10;

constexpr std::string_view kFreeMemoryLabel = "Free Memory:  ";
constexpr std::string_view kFreeStackLabel = "Free Stack Space:  ";
constexpr size_t kMemoryLineGap = 33;  // blanks between the two figures
// The title bar: "Tarsier" and the short version from column 35 of 78.
constexpr size_t kTitleBarWidth = 78;
constexpr size_t kTitleColumn = 34;
constexpr std::string_view kTitle = "Tarsier " TARSIER_SHORT_VERSION;
static_assert(kTitleColumn + kTitle.size() <= kTitleBarWidth, "the title fits its bar");
constexpr std::array<char, kTitleBarWidth> kTitleBarCharacters = [] {
  std::array<char, kTitleBarWidth> bar{};
  bar.fill(' ');
  std::copy(kTitle.begin(), kTitle.end(), bar.begin() + kTitleColumn);
  return bar;
}();
constexpr std::string_view kTitleBar(kTitleBarCharacters.data(), kTitleBarCharacters.size());

}  // namespace

void ConsoleOutput::putRun(int row, int column, std::string_view glyphs, uint8_t foreground, uint8_t background) {
  for (char glyph : glyphs) put(row, column++, Cell{glyph, foreground, background});
}

Console::Console() { reset(); }

void Console::reset() {
  for (size_t row = 0; row < kConsoleRows; ++row) fillRow(row, Colour::kBrightWhite, Colour::kBlack);
  scrollTop_ = 0;
  row_ = 1;
  column_ = 1;
  wrapPending_ = false;
  foreground_ = Colour::kBrightWhite;
  background_ = Colour::kBlack;
  setOutput(nullptr);
  pauseHandler_ = nullptr;
}

void Console::clear() {
  for (size_t row = 0; row < kConsoleRows; ++row) fillRow(row, foreground_, background_);
  scrollTop_ = 0;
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
void Console::endLine(bool wrapped) {
  column_ = 1;
  if (row_ < kScrollBottomRow) {
    ++row_;
  } else {
    scrollTop_ = storedRow(2);  // row 1 leaves: where it was kept row 24 is now
    fillRow(storedRow(kScrollBottomRow), foreground_, background_);
    row_ = kScrollBottomRow;
    if (output_) output_->scrolled(foreground_, background_);
  }
  if (!output_) return;
  if (wrapped) output_->lineWrapped();
  else output_->lineEnded();
}

// A glyph in column 80 moves the cursor on to the next row at once.
void Console::endRun(size_t length) {
  size_t row = storedRow(row_), column = static_cast<size_t>(column_ - 1);
  std::fill_n(foregrounds_[row].data() + column, length, foreground_);
  std::fill_n(backgrounds_[row].data() + column, length, background_);
  if (output_)
    output_->putRun(row_, column_, std::string_view(glyphs_[row].data() + column, length), foreground_, background_);
  wrapPending_ = false;
  column_ += static_cast<int>(length);
  if (column_ > kConsoleColumns) {
    endLine(true);
    wrapPending_ = true;
  }
}

// The text goes on in runs, each as much of it as the row still takes.
void Console::write(std::string_view text) {
  if (column_ != 1 && text.size() > columnsLeft()) endLine();
  while (!text.empty()) {
    size_t run = text.copy(runAtCursor(), columnsLeft());
    endRun(run);
    text.remove_prefix(run);
  }
}

// Texts that fit the rest of the row together meet no rule on the way: each
// fits, and only the last can reach column 80.
void Console::write(std::initializer_list<std::string_view> texts) {
  size_t total = 0;
  for (std::string_view text : texts) total += text.size();
  if (total == 0) return;
  if (total > columnsLeft()) {
    for (std::string_view text : texts) write(text);
    return;
  }
  char* next = runAtCursor();
  for (std::string_view text : texts) next += text.copy(next, text.size());
  endRun(total);
}

// A line end right after a character in column 80 finds the cursor already
// moved down by the wrap, and moves it no further.
void Console::lineEnd() {
  if (wrapPending_) {
    wrapPending_ = false;
    if (output_) output_->wrappedLineEnded();
    return;
  }
  endLine();
}

void Console::writeLine(std::string_view text) {
  write(text);
  lineEnd();
}

void Console::writeLine(std::initializer_list<std::string_view> texts) {
  write(texts);
  lineEnd();
}

void Console::writeTranscriptLine(std::string_view text) {
  if (output_) output_->transcriptLine(text);
}

void Console::bell() {
  if (output_) output_->bell();
  lineEnd();
  if (output_) output_->show();
}

void Console::refresh() {
  if (output_) output_->refresh();
}

void Console::pause(int seconds) {
  if (output_) output_->show();
  if (pauseHandler_) {
    pauseHandler_(seconds);
    return;
  }
  waitForKeyOrTimeout(seconds);
}

// Blanks in the colours given.
void Console::fillRow(size_t stored, uint8_t foreground, uint8_t background) {
  glyphs_[stored].fill(' ');
  foregrounds_[stored].fill(foreground);
  backgrounds_[stored].fill(background);
}

Cell Console::cell(int row, int column) const {
  size_t stored = storedRow(row), index = static_cast<size_t>(column - 1);
  return Cell{glyphs_[stored][index], foregrounds_[stored][index], backgrounds_[stored][index]};
}

std::string Console::rowText(int row) const {
  const GlyphRow& glyphs = glyphs_[storedRow(row)];
  return std::string(glyphs.data(), glyphs.size());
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
