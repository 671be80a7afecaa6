// Drawing the console: the ANSI renderer (colours, scrolling region, no control byte from a text ever
// reaching the terminal) and the plain renderer for a scheduler's log.
#include "console/terminal_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/cp437.h"
#include "common/version.h"
#include "support/board.h"
#include "support/tools.h"

namespace {

// Everything a renderer writes, read back from a temporary file.
class CapturedOutput {
 public:
  CapturedOutput() : file_(std::tmpfile()) {}
  ~CapturedOutput() { std::fclose(file_); }
  int fd() const { return fileno(file_); }
  std::string text() const {
    // Read from the start; afterwards the file position is at the end again,
    // where the renderer's next write goes.
    std::string out;
    char buffer[4096];
    lseek(fd(), 0, SEEK_SET);
    for (int n; (n = static_cast<int>(read(fd(), buffer, sizeof buffer))) > 0;) out.append(buffer, static_cast<size_t>(n));
    return out;
  }

 private:
  std::FILE* file_;
};

// The text with the control sequences this renderer uses (CSI, parameters,
// one of the finals H m r S J) taken out; any other control byte is kept,
// shown as <hex>, so that a test sees it.
std::string withoutOwnSequences(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char c = bytes[i];
    if (c == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      size_t end = i + 2;
      while (end < bytes.size() && (isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == ';')) ++end;
      if (end < bytes.size() && std::string("HmrSJ").find(bytes[end]) != std::string::npos) {
        i = end;
        continue;
      }
    }
    if (c < 0x20 || c == 0x7F) {
      char shown[8];
      std::snprintf(shown, sizeof shown, "<%02X>", c);
      out += shown;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override { console.reset(); }
  void TearDown() override { console.reset(); }
  CapturedOutput captured;
};

TEST_F(RendererTest, AnsiColoursFollowThePcPalette) {
  struct Case {
    uint8_t foreground, background;
    const char* sequence;
  };
  const Case cases[] = {
      {15, 0, "\x1b[0;97;40m"},  // ordinary text
      {15, 2, "\x1b[0;97;42m"},  // the status line
      {15, 4, "\x1b[0;97;41m"},  // reports: PC red is ANSI red, 1
      {0, 15, "\x1b[0;30;47m"},  // the memory line: background 15 shows as 7, light grey
      {1, 3, "\x1b[0;34;46m"},   {6, 5, "\x1b[0;33;45m"},  {7, 1, "\x1b[0;37;44m"},
      {12, 12, "\x1b[0;91;41m"}, {8, 9, "\x1b[0;90;44m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sequence + 1);
    CapturedOutput out;
    AnsiConsoleOutput ansi(out.fd());
    console.reset();
    console.setOutput(&ansi);
    console.setColours(c.foreground, c.background);
    console.locate(5, 1);
    console.write("X");
    console.refresh();
    console.setOutput(nullptr);
    EXPECT_EQ(out.text(), "\x1b[5;1H" + std::string(c.sequence) + "X");
  }
}

TEST_F(RendererTest, AnsiScrollingRegionIsSetAndRestored) {
  AnsiConsoleOutput ansi(captured.fd());
  ansi.begin();
  console.setOutput(&ansi);
  console.setColours(Colour::kBrightWhite, Colour::kBlack);
  console.clear();
  console.locate(24, 1);
  console.writeLine("bottom");  // scrolls rows 1-24 inside the region
  console.locate(25, 1);
  console.write("title");
  ansi.end(console.currentRow(), console.currentColumn());
  console.setOutput(nullptr);
  EXPECT_EQ(captured.text(),
            "\x1b[1;24r"                                  // rows 1-24 scroll
            "\x1b[0;97;40m\x1b[2J\x1b[H"                  // cleared
            "\x1b[24;1Hbottom\x1b[S"                      // a line end on row 24 scrolls the region
            "\x1b[25;1Htitle"
            "\x1b[r\x1b[0m\x1b[25;6H");                   // whole screen again, default colours
}

// The drawing reaches the terminal in one piece at each refresh, not a
// write per cell: nothing before it, everything after it.
TEST_F(RendererTest, AnsiDrawingIsWrittenAtEachRefresh) {
  AnsiConsoleOutput ansi(captured.fd());
  console.setOutput(&ansi);
  console.locate(5, 1);
  console.writeLine("Creating FTSC-0001 Netmail Packet for 1:234/6");
  console.writeLine("From:  John Caller     To:  Jane Sysop");
  EXPECT_EQ(captured.text(), "");
  console.refresh();
  std::string first = captured.text();
  EXPECT_NE(first.find("Jane Sysop"), std::string::npos);
  console.bell();  // a bell is heard at once
  EXPECT_EQ(captured.text(), first + "\a");
  console.setOutput(nullptr);
}

TEST_F(RendererTest, AnsiShowsEveryByteOfATextAsAGlyph) {
  // A caller's name trying to set the terminal's title and clear it, and
  // then every byte there is.
  std::string hostile = "\x1b]0;owned\x07\x1b[2J\x1b" "c\x9b" "31m\r\n\b\x7f";
  std::string everyByte;
  for (int byte = 0; byte < 256; ++byte) everyByte += static_cast<char>(byte);
  AnsiConsoleOutput ansi(captured.fd());
  console.setOutput(&ansi);
  console.locate(5, 1);
  console.writeLine(hostile);
  console.writeLine(everyByte);
  console.refresh();
  console.setOutput(nullptr);
  std::string expected;
  for (unsigned char c : hostile + everyByte) expected += cp437Glyph(c);
  EXPECT_EQ(withoutOwnSequences(captured.text()), expected);
}

TEST_F(RendererTest, PlainOutputIsTheTextWithOneLinePerLineEnd) {
  PlainConsoleOutput plain(captured.fd());
  console.setOutput(&plain);
  console.setColours(Colour::kBrightWhite, Colour::kBlack);
  console.clear();
  console.write("Tarsier - Netmail for RBBS (" TARSIER_VERSION ") ");
  console.write("Exports RBBS-PC netmail as FidoNet type-2 packets into the outbound directory.");
  showStatusPanel();  // moves away: the open line ends
  console.setColours(Colour::kBrightWhite, Colour::kRed);
  console.writeLine("Drat!...\x1b[2J\x01\x82");
  console.bell();
  console.writeLine("");
  console.locate(5, 1);
  console.writeLine(std::string(80, '='));  // one line, not two
  console.writeLine(std::string(90, '-'));  // wrapped after column 80 on the screen
  console.write("farewell");
  plain.finish();
  console.setOutput(nullptr);
  std::string text = captured.text();
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  EXPECT_EQ(text.find('\a'), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  const std::vector<std::string> expected = {
      // The trailing blanks that cover a screen row are left out.
      "Tarsier - Netmail for RBBS (" TARSIER_VERSION ")",
      "Exports RBBS-PC netmail as FidoNet type-2 packets into the outbound directory.",  // moved by rule 1
      lines.size() > 2 ? lines[2] : "",  // the memory line, checked below
      "                                  Tarsier " TARSIER_SHORT_VERSION,
      "Drat!...\u2190[2J\u263A\u00E9",
      "",  // the bell's line end
      "",
      std::string(80, '='),
      std::string(90, '-'),  // the screen's wrap is no line end of the transcript
      "farewell",
  };
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(lines.size() > 2 ? lines[2].substr(0, 14) : "", "Free Memory:  ");
  EXPECT_EQ(text.back(), '\n');
}

// A line only for the transcript (a message's step, which a screen shows on
// the status line): a line of its own, after an open line ends; the screen
// model and an ANSI screen are left as they are.
TEST_F(RendererTest, ATranscriptLineIsALineOfItsOwnOnlyInTheTranscript) {
  PlainConsoleOutput plain(captured.fd());
  console.setOutput(&plain);
  console.locate(5, 1);
  console.write("From:  John Caller");
  console.writeTranscriptLine("Writing message to OUTBOUND netmail area");
  console.writeLine(" (the rest)");
  plain.finish();
  EXPECT_EQ(captured.text(), "From:  John Caller\nWriting message to OUTBOUND netmail area\n (the rest)\n");
  EXPECT_EQ(console.rowText(5).substr(0, 30), "From:  John Caller (the rest) ");
  EXPECT_EQ(console.rowText(6), std::string(80, ' '));

  CapturedOutput screen;
  AnsiConsoleOutput ansi(screen.fd());
  console.setOutput(&ansi);
  console.writeTranscriptLine("Writing message to OUTBOUND netmail area");
  console.refresh();
  console.setOutput(nullptr);
  EXPECT_EQ(screen.text(), "");
}

// Into a file the transcript goes in pieces: the lines of many messages
// (a message's steps among them) wait for a few kilobytes, a move of the
// cursor (a step of the run, a report), a pause or a bell writes them at
// once, and the end writes the rest. What is written is what one write per
// refresh gives, in the same order.
TEST_F(RendererTest, PlainOutputIntoAFileWritesInPieces) {
  auto progress = [](int message) {
    console.writeTranscriptLine("Writing message to OUTBOUND netmail area");
    console.writeLine("Creating FTSC-0001 Netmail Packet for 1:234/" + std::to_string(message));
    console.writeLine("From:  John Caller     To:  Jane Sysop");
    console.refresh();
  };
  auto script = [&](const std::function<void(const std::string&)>& check) {
    console.writeLine("Tarsier - Netmail for RBBS (" TARSIER_VERSION ")");
    console.locate(5, 1);
    check("a cursor move waits for the next refresh");
    console.refresh();
    check("the first refresh after a move");
    for (int message = 1; message <= 10; ++message) progress(message);
    check("ten messages");
    for (int message = 11; message <= 60; ++message) progress(message);
    check("sixty messages");
    console.writeLine("...Drat!");
    console.setPauseHandler([](int) {});
    console.pause(5);
    check("a pause");
    console.write("open line");
    console.bell();
    check("a bell");
    console.write("farewell");
  };
  CapturedOutput everyRefresh;
  PlainConsoleOutput watched(everyRefresh.fd(), PlainConsoleOutput::Delivery::kEveryRefresh);
  console.setOutput(&watched);
  script([](const std::string&) {});
  watched.finish();
  console.reset();

  PlainConsoleOutput inPieces(captured.fd(), PlainConsoleOutput::Delivery::kInPieces);
  console.setOutput(&inPieces);
  std::vector<std::string> seen;
  size_t written = 0;
  script([&](const std::string& when) {
    std::string text = captured.text();
    EXPECT_EQ(text, everyRefresh.text().substr(0, text.size())) << when;
    seen.push_back(when + ": " + (text.size() > written ? "written" : "waits"));
    written = text.size();
  });
  EXPECT_LT(written, everyRefresh.text().size()) << "the open line waits for the end";
  inPieces.finish();
  console.setOutput(nullptr);
  EXPECT_EQ(captured.text(), everyRefresh.text());
  const std::vector<std::string> expected = {
      "a cursor move waits for the next refresh: waits",
      "the first refresh after a move: written",
      "ten messages: waits",
      "sixty messages: written",  // past 4 KiB
      "a pause: written",
      "a bell: written",
  };
  EXPECT_EQ(seen, expected);
}

#ifndef _WIN32
// Standard output into a file or a device such as /dev/null gets the
// transcript in pieces; into a pipe, which someone may be reading (tee,
// the scheduler's mail), at every refresh.
TEST(PlainDelivery, FollowsWhatStandardOutputIs) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  CapturedOutput file;
  const struct {
    const char* what;
    int fd;
    PlainConsoleOutput::Delivery delivery;
  } cases[] = {
      {"a file", file.fd(), PlainConsoleOutput::Delivery::kInPieces},
      {"/dev/null", open("/dev/null", O_WRONLY), PlainConsoleOutput::Delivery::kInPieces},
      {"a pipe", pipeEnds[1], PlainConsoleOutput::Delivery::kEveryRefresh},
  };
  std::fflush(stdout);
  int savedOutput = dup(STDOUT_FILENO);
  for (const auto& c : cases) {
    dup2(c.fd, STDOUT_FILENO);
    PlainConsoleOutput::Delivery delivery = plainDeliveryForStandardOutput();
    dup2(savedOutput, STDOUT_FILENO);
    EXPECT_EQ(delivery, c.delivery) << c.what;
  }
  close(savedOutput);
  close(cases[1].fd);
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}
#endif

// The real program with standard output in a pipe: plain text only.
TEST(PlainRun, ProgramWritesNoControlSequenceIntoAPipe) {
  ScratchBoard board;  // no TARSIER.CFG: the configuration report
  std::string out;
  EXPECT_EQ(runBinary({}, &out), 1);
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  EXPECT_EQ(out.find('\a'), std::string::npos);
  EXPECT_NE(out.find("Tarsier - Netmail for RBBS (" TARSIER_VERSION ")\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\n...Tarsier's configuration file is not proper.\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nThank you for using Tarsier - Netmail for RBBS-PC\n"), std::string::npos) << out;
}

// On a terminal that cannot show the 80x25 console (TERM=dumb, a window
// smaller than 80x25) the run writes the plain transcript; on one that can,
// the colour console. The terminal is a pseudo-terminal of script(1).
TEST(PlainRun, ATerminalTooSmallOrDumbGetsThePlainTranscript) {
  REQUIRE_TOOL("script");
  const struct {
    const char* what;
    std::string setup;
    bool console;
  } cases[] = {
      {"TERM=dumb", "stty cols 80 rows 25; TERM=dumb", false},
      {"60x20", "stty cols 60 rows 20; TERM=xterm", false},
      {"80x24", "stty cols 80 rows 24; TERM=xterm", false},
      {"80x25", "stty cols 80 rows 25; TERM=xterm", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchBoard board;  // no TARSIER.CFG: the configuration report
    std::string command = c.setup + " '" + std::string(TARSIER_BINARY) + "' </dev/null";
    std::string out;
    EXPECT_EQ(runTool({"script", "-qec", command, "/dev/null"}, &out), 1) << out;
    EXPECT_EQ(out.find("\x1b[1;24r") != std::string::npos, c.console) << out;
    EXPECT_NE(out.find("Tarsier's configuration file is not proper."), std::string::npos) << out;
  }
}

}  // namespace
