// The two ways the console reaches standard output: ANSI sequences with
// code page 437 glyphs on a terminal, plain lines elsewhere.
#include "run/terminal_output.h"

#include "run/stop_request.h"
#include "run/system_figures.h"

#include <errno.h>
#include <sys/ioctl.h>
#include <iconv.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string_view>
#include <memory>

namespace {

// Glyphs of the control bytes 00h-1Fh and of 7Fh, which iconv passes
// through as control codes.
constexpr std::array<char32_t, 32> kControlGlyphs = {
    U' ',     U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};
constexpr char32_t kDeleteGlyph = U'\u2302';

std::string utf8(char32_t code) {
  std::string out;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

// The upper half of code page 437 through the C library's converter.
std::string convertUpperHalf(unsigned char byte) {
  iconv_t converter = iconv_open("UTF-8", "CP437");
  if (converter == reinterpret_cast<iconv_t>(-1)) return "?";
  char in = static_cast<char>(byte);
  char out[8];
  char* inPtr = &in;
  char* outPtr = out;
  size_t inLeft = 1, outLeft = sizeof out;
  size_t done = iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(converter);
  if (done == static_cast<size_t>(-1)) return "?";
  return std::string(out, outPtr);
}

std::array<std::string, 256> buildGlyphTable() {
  std::array<std::string, 256> table;
  for (int byte = 0; byte < 256; ++byte) {
    if (byte < 32) table[byte] = utf8(kControlGlyphs[byte]);
    else if (byte == 0x7F) table[byte] = utf8(kDeleteGlyph);
    else if (byte < 0x80) table[byte] = std::string(1, static_cast<char>(byte));
    else table[byte] = convertUpperHalf(static_cast<unsigned char>(byte));
  }
  return table;
}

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

}  // namespace

const std::string& cp437Glyph(unsigned char byte) {
  static const std::array<std::string, 256> table = buildGlyphTable();
  return table[byte];
}

AnsiConsoleOutput::AnsiConsoleOutput(int fd) : fd_(fd) {}

void AnsiConsoleOutput::emit(const std::string& bytes) {
  constexpr size_t kMostPending = 64 * 1024;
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
  line_ += cp437Glyph(static_cast<unsigned char>(cell.glyph));
  lineOpen_ = true;
}

void PlainConsoleOutput::lineEnded() {
  line_ += '\n';
  writeAll(fd_, line_);
  line_.clear();
  lineOpen_ = false;
}

void PlainConsoleOutput::breakLine() {
  if (lineOpen_) lineEnded();
}

void PlainConsoleOutput::finish() { breakLine(); }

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
