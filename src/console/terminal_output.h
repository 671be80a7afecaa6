// Drawing the console model on standard output: with ANSI/ECMA-48 sequences
// on a terminal, or as plain text lines for a scheduler's log. Every byte
// shown is drawn as its code page 437 glyph in UTF-8, control bytes
// included, so no byte of a message header reaches the terminal as a
// control code.
#pragma once

#include <cstdint>
#include <string>

#include "console/console.h"

// Writes to a file descriptor; output errors are ignored (the console is not
// tested for failure). The drawing is collected and written in one call at
// each refresh (and whenever much has piled up), not a call per cell.
class AnsiConsoleOutput : public ConsoleOutput {
 public:
  explicit AnsiConsoleOutput(int fd);
  // Sets the scrolling region to rows 1-24.
  void begin();
  // Restores the terminal: whole-screen scrolling, default colours, the
  // cursor where the console left it.
  void end(int row, int column);

  void cleared(uint8_t foreground, uint8_t background) override;
  void cursorMoved(int row, int column) override;
  void put(int row, int column, const Cell& cell) override;
  void lineEnded() override {}
  void scrolled(uint8_t foreground, uint8_t background) override;
  void bell() override;
  void refresh() override;

 private:
  void emit(const std::string& bytes);
  std::string pending_;
  void useColours(uint8_t foreground, uint8_t background);
  int fd_;
  int row_ = 0, column_ = 0;  // where the terminal's cursor is; 0 when unknown
  int foreground_ = -1, background_ = -1;
};

// Plain text: the characters in the order written, one output line per
// console line end; a cursor move away from a written line ends it too.
class PlainConsoleOutput : public ConsoleOutput {
 public:
  explicit PlainConsoleOutput(int fd) : fd_(fd) {}
  void finish();

  void cleared(uint8_t, uint8_t) override { breakLine(); }
  void cursorMoved(int, int) override { breakLine(); }
  void put(int row, int column, const Cell& cell) override;
  void lineEnded() override;
  void scrolled(uint8_t, uint8_t) override {}
  void bell() override {}
  bool isTranscript() const override { return true; }
  // Writes the lines ended since the last refresh in one call.
  void refresh() override;

 private:
  void breakLine();
  int fd_;
  std::string line_;
  std::string ended_;  // whole lines not yet written
  bool lineOpen_ = false;
};

// True when standard output is a terminal that can show the 80x25 console:
// TERM is not "dumb" and the window (when it tells its size) has at least
// 80 columns and 25 rows.
bool terminalFitsConsole();

// Installs the output that suits standard output (ANSI on a terminal that
// fits the console, plain text otherwise); detaching restores the terminal.
void attachConsoleToStandardOutput();
void detachConsoleFromStandardOutput();
