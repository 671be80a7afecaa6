// The return-to-sender letter of RTS mode: TARSIER.LTR byte for byte for
// both failures that skip a message, the msgform command that Tarsier
// starts (a stand-in on PATH records its arguments and the letter), and
// what happens when msgform is missing, fails, or cannot be started.
#include "notice/return_letter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/file_system.h"
#include "common/program_state.h"
#include "common/text.h"
#include "console/activity_log.h"
#include "console/console.h"
#include "run/exit_status.h"
#include "run/program_reset.h"
#include "run/run_sequence.h"
#include "support/board.h"
#include "support/tools.h"

namespace {

using std::string_literals::operator""s;

constexpr const char* kBase = "MAINM.DEF";
#ifdef _WIN32
const std::string kStandInName = "msgform.exe";
#else
const std::string kStandInName = "msgform";
#endif

// Every console line of a run, in the order written: the screen itself is
// cleared by the farewell.
class ConsoleTranscript : public ConsoleOutput {
 public:
  void cleared(uint8_t, uint8_t) override { endLine(); }
  void cursorMoved(int, int) override { endLine(); }
  void put(int, int, const Cell& cell) override { line_ += cell.glyph; }
  void lineEnded() override { endLine(); }
  void scrolled(uint8_t, uint8_t) override {}
  void bell() override {}

  bool hasLine(const std::string& text) const {
    return std::find_if(lines_.begin(), lines_.end(), [&](const std::string& line) {
             return trimTrailingBlanks(line) == text;
           }) != lines_.end();
  }
  bool mentions(const std::string& text) const {
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }
  std::string all() const {
    std::string out;
    for (const std::string& line : lines_) out += line + "\n";
    return out;
  }

 private:
  void endLine() {
    if (!line_.empty()) lines_.push_back(line_);
    line_.clear();
  }
  std::vector<std::string> lines_;
  std::string line_;
};

// The letter's text records as the board stores them: 26 bytes of text, 102 blanks.
const std::vector<std::string> kLines = {"Hello there.", "Second line."};
const std::string kHeldText = "Hello there.\rSecond line.\r" + std::string(102, ' ') + "\r";

const std::string kSorry =
    "I am sorry, [FIRST], it appears something was not proper with your netmail message addressed to ";
const std::string kPleaseRetry = ".  Please try resending it if you can readily determine why the message failed.\r\n";
const std::string kLetterMiddle =
    " \r\n"
    "Below is the text of your message.\r\n"
    " \r\n"
    "-----MsgText Follows-----\r\n";

std::string expectedLetter(const std::string& toAndAddress, const std::string& quotedText) {
  return "Tarsier\r\n"
         "Failed Netmail Attempt\r\n" +
         kSorry + toAndAddress + kPleaseRetry + kLetterMiddle + quotedText + "\r\n";
}

class ReturnLetterTest : public ::testing::Test {
 public:  // the cases' set-up steps use the fixture
  ReturnLetterTest() : savedPath_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    board.writeStandardConfig();
    board.makeDirectory("bin");
    installStandIn();
    useStandInPath();
  }
  ~ReturnLetterTest() override {
    setEnvironment("PATH", savedPath_);
    unsetEnvironment("TARSIER_STAND_IN");
    console.setOutput(nullptr);
    resetProgramState();
  }

  void usePath(const std::string& path) { setEnvironment("PATH", path); }
  // The stand-in's directory alone as PATH: no msgform installed on the
  // machine is ever found (a PATH search goes on past a msgform that is no
  // program), and the stand-in needs nothing else.
  void useStandInPath() { usePath(board.path() + "/bin"); }

  // The stand-in program (see support/msgform_stand_in.cpp) as bin/msgform,
  // doing what action says when it runs.
  void installStandIn(const std::string& action = "") {
    std::filesystem::copy_file(MSGFORM_STAND_IN, board.path() + "/bin/" + kStandInName,
                               std::filesystem::copy_options::overwrite_existing);
    if (action.empty()) unsetEnvironment("TARSIER_STAND_IN");
    else setEnvironment("TARSIER_STAND_IN", action);
  }
  // Something named msgform on PATH that is no program the system can run.
  void installNoProgram() {
    std::filesystem::remove(board.path() + "/bin/" + kStandInName);
    board.writeFile("bin/" + kStandInName, "no program, only text\n");
    std::filesystem::permissions(board.path() + "/bin/" + kStandInName, std::filesystem::perms(0644));
  }

  // A bad destination (net above 32767) followed by a good netmail.
  MessageBaseBuilder badThenGood() const {
    BoardMessage bad;
    bad.fromName = "JOHN CALLER";
    bad.toName = "JANE SYSOP";
    bad.subject = "1:40000/1";
    bad.lines = kLines;
    BoardMessage good;
    good.fromName = "MARY CALLER";
    good.toName = "BOB NODE";
    good.subject = "1:234/6";
    MessageBaseBuilder builder;
    builder.add(bad).add(good);
    return builder;
  }

  // One whole run in this process, its console lines in transcript.
  int run(const std::vector<std::string>& arguments) {
    resetProgramState();
    console.reset();
    console.setOutput(&transcript);
    activityLog.reset();
    setFileSystem(nullptr);
    console.setPauseHandler([](int) {});
    activityLog.setClock([] { return std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)); });
    int status = runTarsier(arguments);
    console.setOutput(nullptr);
    return status;
  }

  int starts() const {
    int n = 0;
    while (board.exists("msgform-" + std::to_string(n) + ".args")) ++n;
    return n;
  }
  std::vector<std::string> argumentsOf(int start) const {
    std::vector<std::string> lines;
    std::string text = board.readFile("msgform-" + std::to_string(start) + ".args");
    for (size_t from = 0, end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
      lines.push_back(text.substr(from, end - from));
    return lines;
  }
  std::string letterOf(int start) const { return board.readFile("msgform-" + std::to_string(start) + ".ltr"); }
  size_t packetCount() const {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(board.path() + "/OUT")) n += entry.is_regular_file();
    return n;
  }

  ScratchBoard board;
  ConsoleTranscript transcript;

 private:
  std::string savedPath_;
};

TEST_F(ReturnLetterTest, DestinationFailureQuotesTheMessageAsRead) {
  badThenGood().writeTo(kBase);
  EXPECT_EQ(run({"rts"}), statusNumber(ExitStatus::kMailLeft));
  ASSERT_EQ(starts(), 1);
  EXPECT_EQ(letterOf(0), expectedLetter("JANE SYSOP @ 1:40000/1", kHeldText));
  EXPECT_TRUE(letterOf(0).ends_with("\r\r\n"));
  EXPECT_EQ(argumentsOf(0), (std::vector<std::string>{"/LTR:TARSIER.LTR", "/MSG:MAINM.DEF", "/PRI", "/NET",
                                                      "/TO:JOHN CALLER"}));
  EXPECT_FALSE(board.exists("TARSIER.LTR"));
  EXPECT_EQ(packetCount(), 1u);  // the run went on with the good message
}

TEST_F(ReturnLetterTest, PacketFailureQuotesTheControlLinesToTheRecasedWriter) {
  // Zone 2's directory is missing: the message can never go out as it is.
  board.writeConfig({"SYSOP Jane Sysop", "MSGBASE MAINM.DEF", "EXPLETIVE Drat!", "ADDRESS 1:234/5", "FLAVOR OUT",
                     "OUTBOUND OUT", "AKA1 2:280/1"});
  BoardMessage m;
  m.fromName = "SYSOP";
  m.toName = "JANE DOE";
  m.subject = "2:280/6";
  m.time = "12:34:56";
  m.lines = kLines;
  MessageBaseBuilder().add(m).writeTo(kBase);
  EXPECT_EQ(run({"RTS"}), statusNumber(ExitStatus::kMailLeft));
  ASSERT_EQ(starts(), 1);
  EXPECT_EQ(letterOf(0), expectedLetter("Jane Doe @ 2:280/6", "\x01MSGID: 2:280/1 368CC0F0\r\x01" "CHRS: CP437 2\r" + kHeldText));
  EXPECT_EQ(argumentsOf(0).back(), "/TO:Jane Sysop");
  EXPECT_FALSE(board.exists("TARSIER.LTR"));
}

TEST_F(ReturnLetterTest, OutsideRtsModeNothingIsWrittenNorStarted) {
  badThenGood().writeTo(kBase);
  const std::string leftOver = "a letter of someone else's\r\n";
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"rts", "now"}, {"RTSX"}}) {
    SCOPED_TRACE(arguments.size());
    board.writeFile("TARSIER.LTR", leftOver);
    badThenGood().writeTo(kBase);
    EXPECT_EQ(run(arguments), statusNumber(ExitStatus::kMailLeft));
    EXPECT_EQ(starts(), 0);
    EXPECT_EQ(board.readFile("TARSIER.LTR"), leftOver);
  }
}

TEST_F(ReturnLetterTest, ALetterFileLeftFromElsewhereIsOverwrittenThenDeleted) {
  badThenGood().writeTo(kBase);
  board.writeFile("TARSIER.LTR", std::string(5000, 'X'));
  EXPECT_EQ(run({"rts"}), statusNumber(ExitStatus::kMailLeft));
  ASSERT_EQ(starts(), 1);
  EXPECT_EQ(letterOf(0), expectedLetter("JANE SYSOP @ 1:40000/1", kHeldText));
  EXPECT_FALSE(board.exists("TARSIER.LTR"));
}

// No shell sees the command: a name with blanks and shell syntax, and a
// message base name with a blank, arrive as one argument each, verbatim.
TEST_F(ReturnLetterTest, NamesArriveAsOneArgumentEachWithoutAShell) {
  const std::string writer = "JO \"HN\" $(touch PWNED); *";
  board.writeConfig({"SYSOP Jane Sysop", "MSGBASE MAIN M.DEF", "ADDRESS 1:234/5", "FLAVOR OUT", "OUTBOUND OUT"});
  BoardMessage bad;
  bad.fromName = writer;
  bad.subject = "1:99999/1";
  MessageBaseBuilder().add(bad).writeTo("MAIN M.DEF");
  EXPECT_EQ(run({"rts"}), statusNumber(ExitStatus::kMailLeft));
  ASSERT_EQ(starts(), 1);
  EXPECT_EQ(argumentsOf(0),
            (std::vector<std::string>{"/LTR:TARSIER.LTR", "/MSG:MAIN M.DEF", "/PRI", "/NET", "/TO:" + writer}));
  EXPECT_FALSE(board.exists("PWNED"));
}

// msgform missing or failing is no failure of the run: a console line says
// so, the letter file is deleted, the next message is exported.
TEST_F(ReturnLetterTest, MsgformMissingOrFailingIsShownAndTheRunGoesOn) {
  const struct {
    const char* name;
    std::function<void(ReturnLetterTest&)> setUp;
    std::string consoleLine;
  } cases[] = {
      {"not on PATH", [](ReturnLetterTest& t) { t.usePath(t.board.path() + "/empty"); },
       "msgform could not be run: the return letter was not posted."},
      {"not a program", [](ReturnLetterTest& t) { t.installNoProgram(); },
       "msgform could not be run: the return letter was not posted."},
      {"exit status 3", [](ReturnLetterTest& t) { t.installStandIn("exit 3"); },
       "msgform failed (status 3): the return letter was not posted."},
#ifndef _WIN32
      {"killed", [](ReturnLetterTest& t) { t.installStandIn("kill"); },
       "msgform failed (signal 9): the return letter was not posted."},
#endif
  };
  board.makeDirectory("empty");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(board.path() + "/OUT");
    board.makeDirectory("OUT");
    badThenGood().writeTo(kBase);
    installStandIn();
    useStandInPath();
    c.setUp(*this);
    transcript = {};
    EXPECT_EQ(run({"rts"}), statusNumber(ExitStatus::kMailLeft));
    EXPECT_TRUE(transcript.hasLine(c.consoleLine)) << transcript.all();
    EXPECT_FALSE(board.exists("TARSIER.LTR"));
    EXPECT_EQ(packetCount(), 1u);
  }
}

// A failure inside the letter happens while a handler runs: the run stops
// at once with exit status 255, its error number on the console.
TEST_F(ReturnLetterTest, FailuresInsideTheLetterStopTheRun) {
  const struct {
    const char* name;
    std::function<void(ReturnLetterTest&)> setUp;
    int errorNumber;
  } cases[] = {
      {"msgform removed the letter file", [](ReturnLetterTest& t) { t.installStandIn("remove-letter"); }, 53},
      {"a directory in the letter file's place", [](ReturnLetterTest& t) { t.board.makeDirectory("TARSIER.LTR"); }, 75},
#ifndef _WIN32
      // An environment too large for any program to start (Windows takes no
      // variable that large in the first place).
      {"msgform cannot be started", [](ReturnLetterTest&) { setEnvironment("TARSIER_TEST_PADDING", std::string(200000, 'x')); },
       5},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(board.path() + "/TARSIER.LTR");
    installStandIn();
    badThenGood().writeTo(kBase);
    c.setUp(*this);
    transcript = {};
    EXPECT_EQ(run({"rts"}), 255);
    unsetEnvironment("TARSIER_TEST_PADDING");
    EXPECT_TRUE(transcript.mentions(numberForm(c.errorNumber))) << transcript.all();
    EXPECT_EQ(packetCount(), 0u);  // the good message was never reached
  }
}

// With the real msgform the letter lands in the message base as a private
// message to the writer, after the messages there, and is no netmail itself.
TEST_F(ReturnLetterTest, TheRealMsgformPostsTheLetterIntoTheMessageBase) {
  usePath(std::filesystem::path(MSGFORM_BINARY).parent_path().string());
  board.writeConfig({"SYSOP Jane Sysop", "MSGBASE MAIN M.DEF", "ADDRESS 1:234/5", "FLAVOR OUT", "OUTBOUND OUT"});
  badThenGood().writeTo("MAIN M.DEF");
  EXPECT_EQ(run({"rts"}), statusNumber(ExitStatus::kMailLeft));
  EXPECT_FALSE(board.exists("TARSIER.LTR"));
  std::string after = board.readFile("MAIN M.DEF");

  // Messages at 3-4 and 5-6; the letter at 7, the next available record.
  std::string header = recordOf(after, 7);
  EXPECT_EQ(header.substr(0, 5), "*3   ");
  EXPECT_EQ(trimTrailingBlanks(header.substr(5, 31)), "TARSIER");
  EXPECT_EQ(trimTrailingBlanks(header.substr(36, 22)), "JOHN CALLER");
  EXPECT_EQ(trimTrailingBlanks(header.substr(75, 25)), "Failed Netmail Attempt");
  EXPECT_EQ(trimTrailingBlanks(header.substr(100, 15)), "^READ^");
  EXPECT_EQ(header[115], '\xE1');
  std::string text = expectedLetter("JANE SYSOP @ 1:40000/1", kHeldText);
  text = text.substr(text.find("\r\n", text.find("\r\n") + 2) + 2);  // without writer and subject
  std::string stored;
  for (size_t from = 0; from < text.size();) {
    size_t end = text.find('\r', from);
    stored += text.substr(from, end - from) + "\xE3";
    from = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  int records = 1 + static_cast<int>((stored.size() + 127) / 128);
  EXPECT_EQ(trimTrailingBlanks(header.substr(116, 4)), " " + std::to_string(records));
  EXPECT_EQ(after.substr(7 * 128, stored.size()), stored);
  EXPECT_EQ(recordOf(after, 1).substr(0, 8), " 3      ");
  EXPECT_EQ(recordOf(after, 1).substr(74, 7), fitToWidth(" " + std::to_string(7 + records), 7));

  // A later run finds nothing more to export.
  EXPECT_EQ(run({"rts"}), statusNumber(ExitStatus::kAllExported));
  EXPECT_EQ(packetCount(), 1u);
  EXPECT_EQ(recordOf(board.readFile("MAIN M.DEF"), 7), header);
}

}  // namespace
