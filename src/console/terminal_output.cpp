// The two ways the console reaches standard output: ANSI sequences with
// code page 437 glyphs on a terminal, plain lines elsewhere. On Windows the
// terminal is the console window in virtual-terminal mode, showing UTF-8;
// the bytes written are the same as on Linux.
#include "console/terminal_output.h"

#include "common/cp437.h"
#include "console/stop_request.h"
#include "console/system_figures.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <errno.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>
#endif

#include <array>
#include <charconv>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <memory>

namespace {

void writeAll(int fd, std::string_view bytes) {
  if (fd < 0) return;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A console that can no longer be written (a closed pipe, a hung-up
    // terminal) does not stop the export: its output is dropped.
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// PC palette number to the ANSI colour of the same look.
constexpr std::array<int, 8> kAnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7};

std::unique_ptr<ConsoleOutput> standardOutput;

// Drawing collected beyond this is written out before the next refresh.
constexpr size_t kMostPending = 64 * 1024;
// The lines a plain transcript into a file gathers before it writes them.
constexpr size_t kPiece = 4096;

void appendDecimal(std::string& out, int number) {
  char digits[16];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
  out.append(digits, end);
}

}  // namespace

AnsiConsoleOutput::AnsiConsoleOutput(int fd) : fd_(fd) {}

void AnsiConsoleOutput::emit(std::string_view bytes) {
  pending_ += bytes;
  writeIfMuchPending();
}

void AnsiConsoleOutput::writeIfMuchPending() {
  if (pending_.size() >= kMostPending) refresh();
}

void AnsiConsoleOutput::refresh() {
  if (pending_.empty()) return;
  writeAll(fd_, pending_);
  pending_.clear();
}

void AnsiConsoleOutput::begin() {
  emit("\x1b[1;24r");
  row_ = column_ = 0;
}

void AnsiConsoleOutput::end(int row, int column) {
  emit("\x1b[r\x1b[0m");
  moveCursor(row, column);
  refresh();
}

void AnsiConsoleOutput::moveCursor(int row, int column) {
  pending_ += "\x1b[";
  appendDecimal(pending_, row);
  pending_ += ';';
  appendDecimal(pending_, column);
  pending_ += 'H';
}

void AnsiConsoleOutput::useColours(uint8_t foreground, uint8_t background) {
  if (foreground == foreground_ && background == background_) return;
  foreground_ = foreground;
  background_ = background;
  int fg = (foreground & 8 ? 90 : 30) + kAnsiOfPc[foreground & 7];
  int bg = 40 + kAnsiOfPc[background & 7];  // backgrounds 8-15 show as 0-7
  pending_ += "\x1b[0;";
  appendDecimal(pending_, fg);
  pending_ += ';';
  appendDecimal(pending_, bg);
  pending_ += 'm';
}

void AnsiConsoleOutput::cleared(uint8_t foreground, uint8_t background) {
  useColours(foreground, background);
  emit("\x1b[2J\x1b[H");
  row_ = column_ = 1;
}

void AnsiConsoleOutput::cursorMoved(int, int) {}

void AnsiConsoleOutput::put(int row, int column, const Cell& cell) {
  putRun(row, column, std::string_view(&cell.glyph, 1), cell.foreground, cell.background);
}

void AnsiConsoleOutput::putRun(int row, int column, std::string_view glyphs, uint8_t foreground,
                               uint8_t background) {
  if (row != row_ || column != column_) moveCursor(row, column);
  useColours(foreground, background);
  appendCp437Glyphs(pending_, glyphs);
  row_ = row;
  // After column 80 the terminal's own wrap state is not relied on.
  int next = column + static_cast<int>(glyphs.size());
  column_ = next <= kConsoleColumns ? next : 0;
  writeIfMuchPending();
}

void AnsiConsoleOutput::scrolled(uint8_t foreground, uint8_t background) {
  useColours(foreground, background);
  emit("\x1b[S");
  row_ = column_ = 0;
}

void AnsiConsoleOutput::bell() {
  emit("\a");
  refresh();
}

void PlainConsoleOutput::put(int row, int column, const Cell& cell) {
  putRun(row, column, std::string_view(&cell.glyph, 1), cell.foreground, cell.background);
}

void PlainConsoleOutput::putRun(int, int, std::string_view glyphs, uint8_t, uint8_t) {
  appendCp437Glyphs(pending_, glyphs);
  lineOpen_ = true;
}

void PlainConsoleOutput::lineEnded() {
  size_t end = pending_.find_last_not_of(' ');
  pending_.resize(end == std::string::npos || end < endedSize_ ? endedSize_ : end + 1);
  pending_ += '\n';
  endedSize_ = pending_.size();
  lineOpen_ = false;
  if (endedSize_ >= kMostPending) writeEndedLines();
}

void PlainConsoleOutput::transcriptLine(std::string_view text) {
  if (lineOpen_) lineEnded();
  appendCp437Glyphs(pending_, text);
  lineEnded();
}

void PlainConsoleOutput::refresh() {
  if (delivery_ == Delivery::kInPieces && !urgent_ && endedSize_ < kPiece) return;
  writeEndedLines();
}

void PlainConsoleOutput::show() { writeEndedLines(); }

void PlainConsoleOutput::writeEndedLines() {
  urgent_ = false;
  if (endedSize_ == 0) return;
  writeAll(fd_, std::string_view(pending_).substr(0, endedSize_));
  pending_.erase(0, endedSize_);
  endedSize_ = 0;
}

void PlainConsoleOutput::breakLine() {
  urgent_ = true;
  if (lineOpen_) lineEnded();
}

void PlainConsoleOutput::finish() {
  breakLine();
  writeEndedLines();
}

#ifdef _WIN32
namespace {

// The console window's output mode and code page as they were before the
// run switched on virtual-terminal mode and UTF-8.
HANDLE consoleWindow = INVALID_HANDLE_VALUE;
DWORD outputModeBefore = 0;
UINT codePageBefore = 0;
volatile LONG consoleModeChanged = 0;

void restoreConsoleWindow() {
  if (InterlockedExchange(&consoleModeChanged, 0) == 0) return;
  SetConsoleMode(consoleWindow, outputModeBefore);
  SetConsoleOutputCP(codePageBefore);
}

// A second Ctrl-C or Ctrl-Break, or a closed console window, which end the
// program at once, must not leave the window with a scrolling region,
// colours or the pause's input mode; the system then ends the process.
void restoreConsoleWindowBeforeTheEnd(int) {
  restoreTerminalModeAfterSignal();
  static constexpr char kReset[] = "\x1b[r\x1b[0m\x1b[25;1H\r\n";
  DWORD written = 0;
  WriteFile(consoleWindow, kReset, sizeof kReset - 1, &written, nullptr);
  restoreConsoleWindow();
}

// True when the console window shows at least 80 columns and 25 rows; TERM
// set to dumb asks for plain lines, as on Linux.
bool windowFitsConsole(HANDLE output) {
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::string_view(term) == "dumb") return false;
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  if (!GetConsoleScreenBufferInfo(output, &screen)) return true;
  int columns = screen.srWindow.Right - screen.srWindow.Left + 1;
  int rows = screen.srWindow.Bottom - screen.srWindow.Top + 1;
  return columns >= kConsoleColumns && rows >= kConsoleRows;
}

// True when standard output is a console window of the console's size that
// takes ANSI sequences and UTF-8 (Windows 10 and later); an older or a
// smaller console shows plain lines.
bool switchToVirtualTerminal() {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (output == nullptr || output == INVALID_HANDLE_VALUE || !GetConsoleMode(output, &mode)) return false;
  if (!windowFitsConsole(output)) return false;
  if (!SetConsoleMode(output, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) return false;
  UINT codePage = GetConsoleOutputCP();
  if (!SetConsoleOutputCP(CP_UTF8)) {
    SetConsoleMode(output, mode);
    return false;
  }
  consoleWindow = output;
  outputModeBefore = mode;
  codePageBefore = codePage;
  consoleModeChanged = 1;
  return true;
}

}  // namespace

// A file, or a character device that is no console window (NUL).
PlainConsoleOutput::Delivery plainDeliveryForStandardOutput() {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return PlainConsoleOutput::Delivery::kEveryRefresh;
  DWORD type = GetFileType(output);
  DWORD mode = 0;
  if (type == FILE_TYPE_DISK || (type == FILE_TYPE_CHAR && !GetConsoleMode(output, &mode)))
    return PlainConsoleOutput::Delivery::kInPieces;
  return PlainConsoleOutput::Delivery::kEveryRefresh;
}

bool attachConsoleToStandardOutput(ConsoleTranscript offTerminal) {
  bool onTerminal = switchToVirtualTerminal();
  if (onTerminal) {
    installStopHandlers(restoreConsoleWindowBeforeTheEnd);
    auto ansi = std::make_unique<AnsiConsoleOutput>(1);
    ansi->begin();
    standardOutput = std::move(ansi);
  } else {
    installStopHandlers();
    int fd = offTerminal == ConsoleTranscript::kNone ? -1 : 1;
    standardOutput = std::make_unique<PlainConsoleOutput>(fd, plainDeliveryForStandardOutput());
  }
  console.setOutput(standardOutput.get());
  return onTerminal;
}
#else
// A second signal that ends the program at once (Ctrl-C, a hang-up, a kill)
// must not leave the sysop's terminal with a scrolling region, colours or
// the pause's input mode.
static void restoreTerminalAndDie(int signalNumber) {
  restoreTerminalModeAfterSignal();
  static constexpr char kReset[] = "\x1b[r\x1b[0m\x1b[25;1H\r\n";
  [[maybe_unused]] ssize_t n = ::write(STDOUT_FILENO, kReset, sizeof kReset - 1);
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

bool terminalFitsConsole() {
  if (!isatty(STDOUT_FILENO)) return false;
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::string_view(term) == "dumb") return false;
  struct winsize size {};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col != 0 && size.ws_row != 0)
    return size.ws_col >= kConsoleColumns && size.ws_row >= kConsoleRows;
  return true;
}

PlainConsoleOutput::Delivery plainDeliveryForStandardOutput() {
  struct stat status {};
  if (::fstat(STDOUT_FILENO, &status) != 0 || isatty(STDOUT_FILENO)) return PlainConsoleOutput::Delivery::kEveryRefresh;
  if (S_ISREG(status.st_mode) || S_ISCHR(status.st_mode)) return PlainConsoleOutput::Delivery::kInPieces;
  return PlainConsoleOutput::Delivery::kEveryRefresh;  // a pipe or a socket: someone reads along
}

bool attachConsoleToStandardOutput(ConsoleTranscript offTerminal) {
  // Output to a reader that has gone (tarsier | head) fails with EPIPE
  // instead of killing the run.
  ::signal(SIGPIPE, SIG_IGN);
  bool onTerminal = terminalFitsConsole();
  if (onTerminal) {
    installStopHandlers(restoreTerminalAndDie);
    auto ansi = std::make_unique<AnsiConsoleOutput>(STDOUT_FILENO);
    ansi->begin();
    standardOutput = std::move(ansi);
  } else {
    installStopHandlers();
    int fd = offTerminal == ConsoleTranscript::kNone ? -1 : STDOUT_FILENO;
    standardOutput = std::make_unique<PlainConsoleOutput>(fd, plainDeliveryForStandardOutput());
  }
  console.setOutput(standardOutput.get());
  return onTerminal;
}

#endif

void detachConsoleFromStandardOutput() {
  if (auto* ansi = dynamic_cast<AnsiConsoleOutput*>(standardOutput.get()))
    ansi->end(console.currentRow(), console.currentColumn());
  if (auto* plain = dynamic_cast<PlainConsoleOutput*>(standardOutput.get())) plain->finish();
  console.setOutput(nullptr);
  standardOutput.reset();
#ifdef _WIN32
  restoreConsoleWindow();
#endif
}
