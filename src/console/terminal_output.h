// Drawing the console model on standard output: with ANSI/ECMA-48 sequences
// on a terminal, or as plain text lines for a scheduler's log. Every byte
// shown is drawn as its code page 437 glyph in UTF-8, control bytes
// included, so no byte of a message header reaches the terminal as a
// control code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
  // One cursor move (when the terminal's cursor is elsewhere) and one
  // colour change (when the colours differ) for the whole run.
  void putRun(int row, int column, std::string_view glyphs, uint8_t foreground, uint8_t background) override;
  void lineEnded() override {}
  void scrolled(uint8_t foreground, uint8_t background) override;
  void bell() override;
  void refresh() override;

 private:
  void emit(std::string_view bytes);
  void writeIfMuchPending();
  void moveCursor(int row, int column);
  void useColours(uint8_t foreground, uint8_t background);
  std::string pending_;
  int fd_;
  int row_ = 0, column_ = 0;  // where the terminal's cursor is; 0 when unknown
  int foreground_ = -1, background_ = -1;
};

// Plain text: the characters in the order written, one output line per
// console line end; a cursor move away from a written line ends it too. A
// text that runs past column 80 stays on its line (the screen's wrap is no
// line end of the transcript), and a line's trailing blanks, which only
// cover the screen's row, are left out. Only whole lines are written.
class PlainConsoleOutput : public ConsoleOutput {
 public:
  // When the lines go out. A reader that watches them (a terminal, a pipe
  // into tee or a scheduler's mail) gets them at every refresh, once per
  // message; a file, which nobody reads line by line as it grows, gets them
  // in pieces of some kilobytes, and at once at every pause, bell, move of
  // the cursor (a step's text, a report) and at the end.
  enum class Delivery { kEveryRefresh, kInPieces };
  // A descriptor below 0 takes the lines and writes nothing.
  explicit PlainConsoleOutput(int fd, Delivery delivery = Delivery::kEveryRefresh)
      : fd_(fd), delivery_(delivery) {}
  // Ends the open line and writes everything.
  void finish();

  void cleared(uint8_t, uint8_t) override { breakLine(); }
  void cursorMoved(int, int) override { breakLine(); }
  void put(int row, int column, const Cell& cell) override;
  void putRun(int row, int column, std::string_view glyphs, uint8_t foreground, uint8_t background) override;
  void lineEnded() override;
  void lineWrapped() override {}
  void wrappedLineEnded() override { lineEnded(); }
  void scrolled(uint8_t, uint8_t) override {}
  void bell() override {}
  bool isTranscript() const override { return true; }
  // Ends an open line, then adds text as a line: it waits like the others.
  void transcriptLine(std::string_view text) override;
  // Writes the lines ended so far in one call (in pieces: once a piece has
  // gathered, or something is urgent).
  void refresh() override;
  void show() override;

 private:
  void breakLine();
  void writeEndedLines();
  int fd_;
  Delivery delivery_;
  std::string pending_;   // the whole lines not yet written, then the open line
  size_t endedSize_ = 0;  // the bytes of the whole lines at the front of pending_
  bool lineOpen_ = false;
  bool urgent_ = false;   // a cursor move or a clear since the last write
};

// How a plain transcript suits standard output: in pieces into a regular
// file or a device such as /dev/null, at every refresh otherwise.
PlainConsoleOutput::Delivery plainDeliveryForStandardOutput();

// True when standard output is a terminal that can show the 80x25 console:
// TERM is not "dumb" and the window (when it tells its size) has at least
// 80 columns and 25 rows.
bool terminalFitsConsole();

// What goes to standard output when it is no terminal that fits the
// console: the plain transcript, or nothing (a quiet run for a scheduler,
// whose failures go to standard error and the log).
enum class ConsoleTranscript { kPlainLines, kNone };

// Installs the output that suits standard output (ANSI on a terminal that
// fits the console, plain text or nothing otherwise, as offTerminal asks);
// true when the console is drawn on a terminal. Detaching restores the
// terminal.
bool attachConsoleToStandardOutput(ConsoleTranscript offTerminal = ConsoleTranscript::kPlainLines);
void detachConsoleFromStandardOutput();
