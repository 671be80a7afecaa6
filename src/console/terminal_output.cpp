// The two ways the console reaches standard output: ANSI sequences with
// code page 437 glyphs on a terminal, plain lines elsewhere.
#include "console/terminal_output.h"

#include "common/cp437.h"
#include "console/stop_request.h"
#include "console/system_figures.h"

#include <errno.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string_view>
#include <memory>

namespace {

void writeAll(int fd, const std::string& bytes) {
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

}  // namespace

AnsiConsoleOutput::AnsiConsoleOutput(int fd) : fd_(fd) {}

void AnsiConsoleOutput::emit(const std::string& bytes) {
  pending_ += bytes;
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
  emit("\x1b[r\x1b[0m\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
  refresh();
}

void AnsiConsoleOutput::useColours(uint8_t foreground, uint8_t background) {
  if (foreground == foreground_ && background == background_) return;
  foreground_ = foreground;
  background_ = background;
  int fg = (foreground & 8 ? 90 : 30) + kAnsiOfPc[foreground & 7];
  int bg = 40 + kAnsiOfPc[background & 7];  // backgrounds 8-15 show as 0-7
  emit("\x1b[0;" + std::to_string(fg) + ";" + std::to_string(bg) + "m");
}

void AnsiConsoleOutput::cleared(uint8_t foreground, uint8_t background) {
  useColours(foreground, background);
  emit("\x1b[2J\x1b[H");
  row_ = column_ = 1;
}

void AnsiConsoleOutput::cursorMoved(int, int) {}

void AnsiConsoleOutput::put(int row, int column, const Cell& cell) {
  if (row != row_ || column != column_)
    emit("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
  useColours(cell.foreground, cell.background);
  emit(cp437Glyph(static_cast<unsigned char>(cell.glyph)));
  row_ = row;
  // After column 80 the terminal's own wrap state is not relied on.
  column_ = column < kConsoleColumns ? column + 1 : 0;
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

void PlainConsoleOutput::put(int, int, const Cell& cell) {
  // Printable ASCII is its own glyph; the table gives the rest.
  auto byte = static_cast<unsigned char>(cell.glyph);
  if (byte >= 0x20 && byte < 0x7F) line_ += cell.glyph;
  else line_ += cp437Glyph(byte);
  lineOpen_ = true;
}

void PlainConsoleOutput::lineEnded() {
  ended_ += line_;
  ended_ += '\n';
  line_.clear();
  lineOpen_ = false;
  if (ended_.size() >= kMostPending) refresh();
}

void PlainConsoleOutput::refresh() {
  if (ended_.empty()) return;
  writeAll(fd_, ended_);
  ended_.clear();
}

void PlainConsoleOutput::breakLine() {
  if (lineOpen_) lineEnded();
}

void PlainConsoleOutput::finish() {
  breakLine();
  refresh();
}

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

void attachConsoleToStandardOutput() {
  // Output to a reader that has gone (tarsier | head) fails with EPIPE
  // instead of killing the run.
  ::signal(SIGPIPE, SIG_IGN);
  if (terminalFitsConsole()) {
    installStopHandlers(restoreTerminalAndDie);
    auto ansi = std::make_unique<AnsiConsoleOutput>(STDOUT_FILENO);
    ansi->begin();
    standardOutput = std::move(ansi);
  } else {
    installStopHandlers();
    standardOutput = std::make_unique<PlainConsoleOutput>(STDOUT_FILENO);
  }
  console.setOutput(standardOutput.get());
}

void detachConsoleFromStandardOutput() {
  if (auto* ansi = dynamic_cast<AnsiConsoleOutput*>(standardOutput.get()))
    ansi->end(console.currentRow(), console.currentColumn());
  if (auto* plain = dynamic_cast<PlainConsoleOutput*>(standardOutput.get())) plain->finish();
  console.setOutput(nullptr);
  standardOutput.reset();
}
