// The whole road with the real board: RBBS-PC 17.3, laid out from its 1990
// distribution and run under DOSBox, takes a call on its serial line from a
// scripted caller; Tarsier exports the netmail the caller left from the
// board's own message file; binkd carries the packet over 127.0.0.1 to a
// second system, whose CrashMail tosses it; and the board, called again,
// still reads its message file after Tarsier's export mark, and shows the
// writer his netmail. Then the other
// way: the other system answers, binkd brings the answer into the board's
// inbound, tarsier-toss posts it, the caller is told of it at log-on, reads
// it and replies with the board's own R)eply, and Tarsier exports the reply
// to the other system, whose CrashMail tosses it; a last call finds the
// board reading its file after the reply's mark.
//
// And echomail: the board has a conference, made as the sysop makes one (its
// message file pre-formatted, the CONFENCE list naming it), that is an echo
// area of Tarsier's with the other system as its uplink. An echomail written
// in the uplink's area is packed by its CrashMail's SCAN, and tarsier-toss
// posts the packet from the board's inbound into the conference; a new
// caller J)oins the conference, reads it, replies publicly and writes a
// message of his own to All; Tarsier sends these two, and only them, as
// echomail, and the uplink's CrashMail tosses them into its area of the echo.
//
// The sample board is the distribution's as it comes, with five settings of
// RBBS-PC.DEF changed for the emulated line (kLineSettings): the board on
// COM1, answering at once, its port opened at 19200 bps and left there, so
// each of the four calls takes about 20 s rather than the minutes of a 300
// bps call. No text of the board is shortened.
//
// This is the one test that reads the distribution beside the source tree
// (or where TARSIER_RBBS_PC says); without it the test is skipped, naming
// the path it looked at, unless TARSIER_REQUIRE_TOOLS=1.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "common/text.h"
#include "pktformat/packet_reader.h"
#include "msgbase/record_layout.h"
#include "support/binkd.h"
#include "support/board.h"
#include "support/checks.h"
#include "support/crashmail.h"
#include "support/inbound_packets.h"
#include "support/process.h"
#include "support/rbbs_board.h"
#include "support/serial_caller.h"
#include "support/tools.h"

namespace fs = std::filesystem;
using std::chrono::seconds;

namespace {

// Prompts that come or not, depending on the texts and on what the caller
// has seen before: "More" after a screenful (answered C, continuous: no
// more of them), and new bulletins since the last call (not read).
const std::vector<Exchange> kPromptsAnyTime = {
    {"More [Y]es,N)o,C)ont,A)bort,J)ump?", "C"},
    {"READ ALL new bulletins ([Y],N)?", "N"},
};
constexpr char kPassword[] = "SECRET1";
const std::vector<std::string> kTypedLines = {"Hello Bob, this netmail left a real board.",
                                              "It went by binkd; CrashMail tossed it."};

// A new caller's first call: the sign-up questions, the board's texts, then
// E)nter a private message to a name, the destination's address as its
// subject (the board's netmail convention), and G)oodbye. Names are typed
// with capitals, as the packet carries them; the board stores them in upper
// case.
std::vector<Exchange> newCallerLeavesNetmail() {
  return {
      {"What is your FIRST name?", "John"},
      {"What is your LAST name?", "Caller"},
      {"Are you 'JOHN CALLER' ([Y],N)?", "Y"},
      {"What is your CITY and STATE?", "Springfield IL"},
      {"Press Any Key to continue", ""},
      {"D)isconnect, [R]egister?", "R"},
      {"Enter PASSWORD you'll use to logon again (dots echo)?", kPassword},
      {"Re-Enter PASSWORD for Verification (dots echo)?", kPassword},
      {"CAN YOUR TERMINAL DISPLAY LOWER CASE ([Y]/N)?", "Y"},
      {"C)olor-IBM, H)elp ([ENTER] quits)?", "N"},
      {"Do you want COLORIZED prompts ([Y],N)?", "N"},
      {"Select Protocol?", "N"},
      {"Want TurboKeys (Y/[N])?", "N"},
      {"Read what bulletin(s), L)ist, S)ince, N)ews ([ENTER] = none)?", ""},
      {"Check conferences for mail ([Y],N)?", "N"},
      {"MAIN command", "E"},
      {"To [A]ll,S)ysop, or name?", "Bob Node"},
      {"[R]e-enter name, Q)uit, C)ontinue?", "C"},
      {"Subject?", "1:234/10"},
      {"Make message p[U]blic, p(R)ivate, (P)assword protected, (H)elp?", "R"},
      {" 1: ", kTypedLines[0]},
      {" 2: ", kTypedLines[1]},
      {" 3: ", ""},
      {"Edit Sub-function", "S"},
      {"MAIN command", "G"},
      {"End session (Y,[N])?", "Y"},
  };
}

// The same caller again: logs on and S)cans the message base from message 1,
// which lists every header the board finds in its file (and shows him), then
// R)eads the message numbered readNumber, if one is given, N)o more after it.
std::vector<Exchange> returningCallerScansMessages(const std::string& readNumber = "") {
  std::vector<Exchange> script = {
      {"What is your FIRST name?", "John"},
      {"What is your LAST name?", "Caller"},
      {"Enter Password (dots echo)?", kPassword},
      {"Check conferences for mail ([Y],N)?", "N"},
      {"MAIN command", "S"},
      {"M)ine, text, [Q]uit)?", "1"},
  };
  if (!readNumber.empty())
    script.insert(script.end(), {{"MAIN command", "R"}, {"[Q]uit)?", readNumber}, {"R)eply,T)hread", "N"}});
  script.insert(script.end(), {{"MAIN command", "G"}, {"End session (Y,[N])?", "Y"}});
  return script;
}

const std::vector<std::string> kAnswerLines = {"Hello John,", "your netmail came; this is the answer."};
// The answer's MSGID, which the caller's reply names in its REPLY line.
inline constexpr std::string_view kAnswerMsgid = "1:234/10 5a5a0001";
const std::string kReplyLine = "Thanks Bob, the answer reached the board.";

// The same caller, told of the answer at log-on: R)eads it by its number
// and R)eplies, not quoting, privately; the reply asks for no subject (the
// board makes it "(R)" and the subject replied to).
std::vector<Exchange> returningCallerRepliesToTheAnswer(const std::string& answerNumber) {
  return {
      {"What is your FIRST name?", "John"},
      {"What is your LAST name?", "Caller"},
      {"Enter Password (dots echo)?", kPassword},
      {"Check conferences for mail ([Y],N)?", "N"},
      {"MAIN command", "R"},
      {"[Q]uit)?", answerNumber},
      {"R)eply,T)hread", "R"},
      {"Quote", "N"},
      {"p[R]ivate", "R"},
      {" 1: ", kReplyLine},
      {" 2: ", ""},
      {"Edit Sub-function", "S"},
      // The board shows the message replied to again; N)o more ends the reading.
      {"R)eply,T)hread", "N"},
      {"MAIN command", "G"},
      {"End session (Y,[N])?", "Y"},
  };
}

// A message header as the board wrote it: the last active one whose subject
// begins with the text given.
struct BoardHeader {
  int record = 0;
  std::string bytes;
  std::string field(const RecordField& layout) const { return std::string(layout.in(bytes)); }
};

std::optional<BoardHeader> headerWithSubject(const std::string& file, const std::string& subject) {
  const std::string base = readWholeFile(file);
  std::optional<BoardHeader> found;
  for (size_t offset = kRecordSize; offset + kRecordSize <= base.size(); offset += kRecordSize) {
    const std::string record = base.substr(offset, kRecordSize);
    if (HeaderLayout::kActiveFlag.in(record)[0] == HeaderLayout::kActive &&
        HeaderLayout::kSubject.in(record).substr(0, subject.size()) == subject)
      found = BoardHeader{static_cast<int>(offset / kRecordSize) + 1, record};
  }
  return found;
}

// The packed message's date ("23 DEC 26  18:22:14") and MSGID serial
// (368C1000h plus the seconds of the time of day) for the board's header.
std::string packedDate(const BoardHeader& header) {
  static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  const std::string date = header.field(HeaderLayout::kDate);  // MM-DD-YY
  return date.substr(3, 2) + " " + kMonths[std::stoi(date.substr(0, 2)) - 1] + " " + date.substr(6, 2) + "  " +
         header.field(HeaderLayout::kTime);
}

std::string msgidSerial(const BoardHeader& header) {
  const std::string time = header.field(HeaderLayout::kTime);
  const unsigned secondsOfDay = std::stoul(time.substr(0, 2)) * 3600 + std::stoul(time.substr(3, 2)) * 60 +
                                std::stoul(time.substr(6, 2));
  char serial[9];
  std::snprintf(serial, sizeof serial, "%08X", 0x368C1000u + secondsOfDay);
  return serial;
}

void writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

class RealBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    distribution_ = rbbsDistributionDirectory();
    const std::string missing = missingDistribution(distribution_);
    if (!missing.empty()) {
      if (toolsRequired()) FAIL() << missing << ", and TARSIER_REQUIRE_TOOLS=1 requires it";
      GTEST_SKIP() << missing;
    }
    REQUIRE_TOOL("dosbox");
    REQUIRE_TOOL("unzip");
    REQUIRE_TOOL("crashmail");
    REQUIRE_TOOL(binkdProgram());
  }

  // Every call's transcript is kept beside the test program; all of them
  // are printed when the test fails.
  void TearDown() override {
    for (const auto& [name, transcript] : transcripts_) {
      writeText(std::string(TARSIER_TEST_OUTPUT_DIR) + "/real-board-" + name + ".txt", transcript);
      if (HasFailure()) std::cout << "---- the board's side of the " << name << " call ----\n" << transcript << "\n";
    }
  }

  // One call: DOSBox started on the board, the caller plays the call, waits
  // for the board's farewell and its hang-up, and DOSBox is stopped; with
  // kUntilIdle only once the board has recycled and marked its node idle
  // again (some seconds later), as a board that goes on running does
  // before a toss: a board stopped before that leaves its node record
  // saying a caller is on, and tarsier-toss posts nothing then.
  // Returns what the board sent; fails the test when a prompt did not come.
  // With a midway look, the look is taken once the board has sent the
  // prompt of that exchange of the script, before the caller answers it.
  enum class Stop { kAfterHangUp, kUntilIdle };
  struct Midway {
    std::string prompt;
    std::function<void()> look;
  };
  std::string call(const std::string& name, const std::string& boardDirectory, const std::vector<Exchange>& script,
                   const std::string& farewell, Stop stop = Stop::kAfterHangUp, const Midway& midway = {}) {
    SerialCaller caller;
    for (const Exchange& prompt : kPromptsAnyTime) caller.answerWhenever(prompt.prompt, prompt.answer);
    EXPECT_GT(caller.port(), 0);
    BoardUnderDosbox board(boardDirectory, caller.port(), name);
    EXPECT_TRUE(board.started());
    std::string problem = caller.answerLine(seconds(60));
    auto rest = script.begin();
    if (midway.look) {
      rest = std::find_if(script.begin(), script.end(), [&](const Exchange& e) { return e.prompt == midway.prompt; });
      EXPECT_NE(rest, script.end()) << "no \"" << midway.prompt << "\" in the script";
      if (problem.empty()) problem = caller.play({script.begin(), rest});
      if (problem.empty() && rest != script.end()) {
        if (caller.waitFor(midway.prompt, rest->timeout)) midway.look();
        else problem = "no \"" + midway.prompt + "\"";
      }
    }
    std::vector<Exchange> remaining(rest, script.end());
    if (midway.look && !remaining.empty()) remaining.front().prompt = "";  // sent already
    if (problem.empty()) problem = caller.play(remaining);
    if (problem.empty() && !caller.waitFor(farewell, seconds(20))) problem = "no \"" + farewell + "\"";
    // The board ends the call by sending its modem commands again.
    if (problem.empty() && !caller.waitFor("AT", seconds(20))) problem = "the board did not hang up";
    if (problem.empty() && stop == Stop::kUntilIdle && !waitUntilNodeIdle(boardDirectory))
      problem = "the node record did not go back to idle";
    board.stop();
    transcripts_.emplace_back(name, caller.readableTranscript());
    EXPECT_EQ(problem, "") << "in the " << name << " call; DOSBox said:\n" << board.console();
    return caller.transcript();
  }

  // The activity indicator of the board's (one) node record.
  static char nodeActivity(const std::string& boardDirectory) {
    const std::string base = readWholeFile(boardDirectory + "/MAINM.DEF");
    const size_t at = kRecordSize + NodeLayout::kActivity.offset;
    return base.size() > at ? base[at] : '\0';
  }
  static bool waitUntilNodeIdle(const std::string& boardDirectory) {
    return waitUntil([&] { return nodeActivity(boardDirectory) == NodeLayout::kIdle; }, seconds(40));
  }

  // The board's binkd at 1:234/5 (outbound OUT, inbound INBOUND) calls;
  // the other system's binkd at 1:234/10 (OTHER/outbound, OTHER/inbound)
  // answers on a free port of 127.0.0.1.
  void writeBinkdConfigs(const std::string& root) {
    otherPort_ = freePort();
    ASSERT_GT(otherPort_, 0);
    writeText("OTHER/binkd.cfg", binkdConfig({.name = "Other system", .sysop = "Bob Node",
                                              .logFile = root + "/OTHER/binkd.log", .outbound = root + "/OTHER/outbound",
                                              .mainZone = 1, .addresses = {"1:234/10"},
                                              .inbound = root + "/OTHER/inbound", .listenPort = otherPort_,
                                              .nodes = {}}));
    writeText("binkd.cfg", binkdConfig({.name = "RBBS-PC board", .sysop = "Jane Sysop", .logFile = root + "/binkd.log",
                                        .outbound = root + "/OUT", .mainZone = 1, .addresses = {"1:234/5"},
                                        .inbound = root + "/INBOUND", .listenPort = 0,
                                        .nodes = {{"1:234/10", otherPort_}}}));
  }

  // One binkp session: the other system's binkd listens, the board's binkd
  // polls it (sending what OUT holds for it, taking what it holds for the
  // board), and the packets that came into the inbound given are returned
  // once there is one. The inbound must hold none before: binkd sends a
  // packet under a name it makes from the file (eight hex digits, .pkt),
  // and the same OUT file has been seen to arrive under the same name again.
  std::vector<std::string> binkdSession(const std::string& inbound) {
    const std::regex packetName(R"([0-9a-f]{8}\.pkt)");
    auto packets = [&] {
      std::vector<std::string> found;
      for (const fs::directory_entry& entry : fs::directory_iterator(inbound))
        if (std::regex_match(entry.path().filename().string(), packetName)) found.push_back(entry.path().string());
      return found;
    };
    EXPECT_EQ(packets(), std::vector<std::string>{}) << "packets left in " << inbound;
    // The log lasts across sessions: this session's binkd listens once the
    // log holds one "listen on" line more than before it started.
    auto listenLines = [] {
      const std::string log = readWholeFile("OTHER/binkd.log");
      size_t count = 0;
      for (size_t at = log.find("listen on 127.0.0.1:"); at != std::string::npos; at = log.find("listen on 127.0.0.1:", at + 1))
        ++count;
      return count;
    };
    const size_t listenedBefore = listenLines();
    BackgroundProcess other(binkdProgram(), {"-s", "OTHER/binkd.cfg"}, "OTHER/binkd.console");
    EXPECT_TRUE(other.started());
    const bool listening = waitUntil([&] { return listenLines() > listenedBefore || !other.running(); }, seconds(10));
    EXPECT_TRUE(listening && other.running()) << other.console();
    BackgroundProcess poll(binkdProgram(), {"-p", "-P", "1:234/10", "binkd.cfg"}, "binkd.console");
    EXPECT_TRUE(poll.started());
    const std::optional<int> pollStatus = poll.waitForExit(seconds(30));
    EXPECT_TRUE(pollStatus.has_value()) << "the poll did not end within 30 seconds\n" << poll.console();
    EXPECT_EQ(pollStatus.value_or(-1), 0) << poll.console();
    std::vector<std::string> received;
    waitUntil([&] {
      received = packets();
      return !received.empty();
    }, seconds(10));
    other.stop();
    return received;
  }

  static std::string binkdLogs() { return readWholeFile("binkd.log") + "\n" + readWholeFile("OTHER/binkd.log"); }

  std::string distribution_;
  std::vector<std::pair<std::string, std::string>> transcripts_;
  int otherPort_ = 0;
};

}  // namespace

TEST_F(RealBoard, NetmailGoesBothWaysAndTheBoardStillReadsItsFile) {
  ScratchBoard scratch;
  const std::string root = scratch.path();
  ASSERT_NO_THROW(unpackBoard(distribution_, root));
  ASSERT_NO_THROW(applyBoardSettings(root, kLineSettings));
  scratch.writeConfig({"SYSOP Jane Sysop", "MSGBASE MAINM.DEF", "EXPLETIVE Drat!", "ADDRESS 1:234/5",
                       "AKA1 1:234/5", "FLAVOR OUT", "OUTBOUND OUT", "INBOUND INBOUND"});
  for (const char* directory : {"OUT", "OTHER", "OTHER/inbound", "OTHER/outbound", "INBOUND", "OTHER/answer",
                                "OTHER/answer/netmail", "OTHER/answer/bad", "OTHER/answer/tmp"})
    scratch.makeDirectory(directory);

  // The first call: the message as the board writes it.
  call("first", root, newCallerLeavesNetmail(), "Thanks and please call again!");
  ASSERT_FALSE(HasFailure());
  const std::optional<BoardHeader> left = headerWithSubject("MAINM.DEF", "1:234/10");
  ASSERT_TRUE(left.has_value()) << "no message to 1:234/10 in MAINM.DEF";
  EXPECT_EQ(left->field(HeaderLayout::kStatus), "*");
  EXPECT_EQ(left->field(HeaderLayout::kFromName).substr(0, 12), "JOHN CALLER ");
  EXPECT_EQ(left->field(HeaderLayout::kToName).substr(0, 9), "BOB NODE ");
  EXPECT_EQ(left->field(HeaderLayout::kTime)[HeaderLayout::kExportMarkPosition], ':');

  // Tarsier's run on the board's own message file.
  std::string console;
  ASSERT_EQ(runBinary({}, &console), 0) << console << "\n" << scratch.readFile("TARSIER.LOG");
  ASSERT_TRUE(scratch.exists("OUT/00EA000A.OUT")) << scratch.readFile("TARSIER.LOG");
  const std::optional<BoardHeader> marked = headerWithSubject("MAINM.DEF", "1:234/10");
  ASSERT_TRUE(marked.has_value());
  EXPECT_EQ(marked->record, left->record);
  EXPECT_EQ(marked->field(HeaderLayout::kTime)[HeaderLayout::kExportMarkPosition], HeaderLayout::kExportMark);
  EXPECT_EQ(marked->field(HeaderLayout::kSubject).substr(0, 10), "1:234/10* ");

  // binkd carries the packet to the other system, 1:234/10.
  writeBinkdConfigs(root);
  const std::vector<std::string> received = binkdSession("OTHER/inbound");
  ASSERT_EQ(received.size(), 1u) << binkdLogs();
  EXPECT_FALSE(scratch.exists("OUT/00EA000A.OUT")) << "binkd did not send the packet";

  // CrashMail tosses it: every field as the caller typed it.
  CrashMail tosser("OTHER/crashmail", {"1:234/10"}, PacketChecks::kDestination);
  const TossResult toss = tosser.toss(received.front());
  ASSERT_EQ(toss.exitStatus, 0) << toss.output;
  ASSERT_EQ(toss.imported.size(), 1u) << toss.output << tosser.log();
  Netmail meant{.posted = {}, .packet = "", .fromName = "John Caller", .toName = "Bob Node",
                .dateTime = packedDate(*left), .origin = {1, 234, 5, 0}, .destination = {1, 234, 10, 0},
                .kludges = {"MSGID: 1:234/5 " + msgidSerial(*left), "CHRS: CP437 2"}};
  meant.posted.status = "*";
  meant.posted.lines = kTypedLines;
  expectArrivedAsMeant(toss.imported.front(), meant);
  EXPECT_TRUE(tosser.badArea().empty()) << tosser.log();
  fs::remove(received.front());  // tossed, as a tosser that takes its inbound leaves it

  // The second call: the board takes its file as it stands after the mark
  // (its count of active messages and the next number at log-on) and scans
  // it from message 1 to the end of the messages; the writer then reads his
  // netmail. A private message is shown only to its writer and its
  // addressee, which the board finds by comparing the caller's name (upper
  // case) with the header's names: the mark leaves them as the board wrote
  // them.
  const std::string leftNumber(trimTrailingBlanks(left->field(HeaderLayout::kNumber)));
  const std::string second = call("second", root, returningCallerScansMessages(leftNumber), "please call again!", Stop::kUntilIdle);
  EXPECT_NE(second.find("# active msgs: 2  Next msg # 3"), std::string::npos);
  const size_t list = second.find("Message base MAIN");
  ASSERT_NE(list, std::string::npos);
  const size_t end = second.find("End Msgs", list);
  ASSERT_NE(end, std::string::npos);
  const std::string listing = second.substr(list, end - list);
  EXPECT_TRUE(std::regex_search(listing, std::regex(R"(\n 1 +01-27 RBBS-PC AUTHORS +-> ALL +WELCOME!)"))) << listing;
  EXPECT_TRUE(std::regex_search(listing, std::regex("\n\\*" + leftNumber + " +" + left->field(HeaderLayout::kDate).substr(0, 5) +
                                                    " JOHN CALLER +-> BOB NODE +1:234/10\\*")))
      << listing;
  const size_t read = second.find("Msg #: *" + leftNumber, end);
  ASSERT_NE(read, std::string::npos) << "the writer could not read his netmail";
  const std::string shown = second.substr(read, second.find("R)eply,T)hread", read) - read);
  EXPECT_NE(shown.find("Re:  1:234/10*"), std::string::npos) << shown;
  for (const std::string& line : kTypedLines) EXPECT_NE(shown.find(line), std::string::npos) << shown;

  // The other way. The other system answers: a netmail written there (its
  // *.msg area, 1.msg being the area's highwater mark), packed by CrashMail's
  // SCAN for 1:234/5 into the outbound of its binkd.
  const std::string answer = root + "/OTHER/answer";
  writeText(answer + "/crashmail.prefs",
            crashMailPrefs({"Bob Node", answer, answer + "/tmp", root + "/OTHER/outbound", {"1:234/10"},
                            {"NODE 1:234/5 \"\" \"\"", "ROUTE \"1:234/5.*\" \"1:234/5.0\" 1:234/10"}, {}}));
  writeText(answer + "/netmail/2.msg",
            storedMessageBytes("Bob Node", "John Caller", "Your netmail",
                               "\x01MSGID: " + std::string(kAnswerMsgid) + "\r" + kAnswerLines[0] + "\r" + kAnswerLines[1] + "\r",
                               {1, 234, 10, 0}, {1, 234, 5, 0}));
  std::string output;
  ASSERT_EQ(runTool({"crashmail", "SETTINGS", answer + "/crashmail.prefs", "SCAN"}, &output), 0) << output;

  // binkd brings it into the board's inbound; tarsier-toss posts it for the
  // caller, with the export mark, so that Tarsier never sends it back.
  const std::vector<std::string> answered = binkdSession("INBOUND");
  ASSERT_EQ(answered.size(), 1u) << output << readWholeFile(answer + "/crashmail.log") << binkdLogs();
  ASSERT_EQ(runTool({TARSIER_TOSS_BINARY}, &output), 0) << output << scratch.readFile("TARSIER.LOG");
  const std::optional<BoardHeader> posted = headerWithSubject("MAINM.DEF", "1:234/10*");
  ASSERT_TRUE(posted.has_value() && posted->record > left->record) << scratch.readFile("TARSIER.LOG");
  EXPECT_EQ(posted->field(HeaderLayout::kToName).substr(0, 12), "JOHN CALLER ");
  const std::string answerNumber(trimTrailingBlanks(posted->field(HeaderLayout::kNumber)));

  // The third call: the board tells the caller of the answer, the caller
  // reads it and replies.
  const std::string third = call("third", root, returningCallerRepliesToTheAnswer(answerNumber), "please call again!");
  ASSERT_FALSE(HasFailure());
  EXPECT_NE(third.find("NEW Mail for YOU"), std::string::npos);
  for (const std::string& line : kAnswerLines) EXPECT_NE(third.find(line), std::string::npos) << line;
  const std::optional<BoardHeader> reply = headerWithSubject("MAINM.DEF", "(R)1:234/10*");
  ASSERT_TRUE(reply.has_value()) << "no reply in MAINM.DEF";
  EXPECT_EQ(reply->field(HeaderLayout::kStatus), "*");
  EXPECT_EQ(reply->field(HeaderLayout::kFromName).substr(0, 12), "JOHN CALLER ");
  EXPECT_EQ(reply->field(HeaderLayout::kToName).substr(0, 9), "BOB NODE ");

  // Tarsier exports the reply to the address it answers; binkd carries it
  // to the other system, whose CrashMail tosses it intact.
  ASSERT_EQ(runBinary({}, &console), 0) << console << "\n" << scratch.readFile("TARSIER.LOG");
  ASSERT_TRUE(scratch.exists("OUT/00EA000A.OUT")) << scratch.readFile("TARSIER.LOG");
  const std::optional<BoardHeader> markedReply = headerWithSubject("MAINM.DEF", "(R)1:234/10*");
  ASSERT_TRUE(markedReply.has_value());
  EXPECT_EQ(markedReply->field(HeaderLayout::kTime)[HeaderLayout::kExportMarkPosition], HeaderLayout::kExportMark);
  EXPECT_EQ(markedReply->field(HeaderLayout::kSubject).substr(0, 14), "(R)1:234/10** ") << "a second \"*\" behind the first";
  const std::vector<std::string> replied = binkdSession("OTHER/inbound");
  ASSERT_EQ(replied.size(), 1u) << binkdLogs();
  const TossResult replyToss = tosser.toss(replied.front());
  ASSERT_EQ(replyToss.exitStatus, 0) << replyToss.output;
  ASSERT_EQ(replyToss.imported.size(), 1u) << replyToss.output << tosser.log();
  // The reply's MSGID serial is one no run gave before (TARSIER.MID), so
  // it need not be the one of its time of writing. It names the answer it
  // replies to by the MSGID that the toss kept, and takes its subject.
  const StoredMessage& got = replyToss.imported.front();
  ASSERT_EQ(got.kludges().size(), 3u) << got.text;
  const std::string replyMsgid = got.kludges().front();
  EXPECT_TRUE(std::regex_match(replyMsgid, std::regex("MSGID: 1:234/5 [0-9A-F]{8}"))) << replyMsgid;
  EXPECT_NE(replyMsgid, meant.kludges.front()) << "the reply's MSGID is the first netmail's";
  Netmail meantReply{.posted = {}, .packet = "", .fromName = "John Caller", .toName = "Bob Node",
                     .dateTime = packedDate(*reply), .origin = {1, 234, 5, 0}, .destination = {1, 234, 10, 0},
                     .kludges = {replyMsgid, "REPLY: " + std::string(kAnswerMsgid), "CHRS: CP437 2"},
                     .subject = "Re: Your netmail"};
  meantReply.posted.status = "*";
  meantReply.posted.lines = {kReplyLine};
  expectArrivedAsMeant(got, meantReply);
  EXPECT_TRUE(tosser.badArea().empty()) << tosser.log();

  // The last call: the board still reads its file after the reply's mark.
  const std::string last = call("last", root, returningCallerScansMessages(), "please call again!");
  // The caller's own reply is listed to him after its mark, as his first message.
  EXPECT_NE(last.find("# active msgs: 4  Next msg # 5"), std::string::npos);
  const size_t lastList = last.find("Message base MAIN");
  ASSERT_NE(lastList, std::string::npos);
  const size_t lastEnd = last.find("End Msgs", lastList);
  ASSERT_NE(lastEnd, std::string::npos);
  const std::string lastListing = last.substr(lastList, lastEnd - lastList);
  EXPECT_TRUE(std::regex_search(lastListing, std::regex("\n\\*" + answerNumber + " +" + posted->field(HeaderLayout::kDate).substr(0, 5) +
                                                        " BOB NODE +-> JOHN CALLER +1:234/10\\*")))
      << lastListing;
  EXPECT_TRUE(std::regex_search(lastListing, std::regex("\n\\*" + std::string(trimTrailingBlanks(reply->field(HeaderLayout::kNumber))) +
                                                        " +" + reply->field(HeaderLayout::kDate).substr(0, 5) +
                                                        " JOHN CALLER +-> BOB NODE +\\(R\\)1:234/10\\*")))
      << lastListing;
}

// Beside a live board. The board saves a caller's message without a lock,
// and a netmail posted from outside while a caller is in E)nter has been
// seen to survive (the board reads the checkpoint again when the caller
// saves, and writes after the posted message); but a posting that falls
// into the milliseconds of the board's save would take the same records.
// So tarsier-toss posts nothing while a node record says a caller is on:
// here the caller has typed one line of a message when the toss runs with
// a netmail for him; the toss leaves it in the inbound, the caller saves and
// logs off, the board recycles, and the next toss posts it. Both messages
// are in the board's file, and the board lists both on the next call.
TEST_F(RealBoard, TheTossWaitsForTheCallerWhoIsEnteringAMessage) {
  ScratchBoard scratch;
  const std::string root = scratch.path();
  ASSERT_NO_THROW(unpackBoard(distribution_, root));
  ASSERT_NO_THROW(applyBoardSettings(root, kLineSettings));
  scratch.writeConfig({"SYSOP Jane Sysop", "MSGBASE MAINM.DEF", "ADDRESS 1:234/5", "INBOUND INBOUND"});
  scratch.makeDirectory("INBOUND");
  const std::string packet = packetBytes({.messages = {netmailTo("John Caller", 1)}});
  scratch.writeFile("INBOUND/0000abcd.pkt", packet);

  // The first call, played up to the board's prompt for line 2.
  std::vector<Exchange> script = newCallerLeavesNetmail();
  const auto secondLine = std::find_if(script.begin(), script.end(), [](const Exchange& e) { return e.prompt == " 2: "; });
  ASSERT_NE(secondLine, script.end());
  const std::vector<Exchange> beforeToss(script.begin(), secondLine);
  std::vector<Exchange> afterToss(secondLine, script.end());
  afterToss.front().prompt = "";  // the board has asked for line 2 already
  SerialCaller caller;
  for (const Exchange& prompt : kPromptsAnyTime) caller.answerWhenever(prompt.prompt, prompt.answer);
  BoardUnderDosbox board(root, caller.port(), "entering");
  ASSERT_TRUE(board.started());
  std::string problem = caller.answerLine(seconds(60));
  if (problem.empty()) problem = caller.play(beforeToss);
  if (problem.empty() && !caller.waitFor(" 2: ", seconds(20))) problem = "no \" 2: \"";
  std::string output;
  if (problem.empty()) {
    const std::string base = scratch.readFile("MAINM.DEF");
    EXPECT_EQ(nodeActivity(root), NodeLayout::kCallerOn) << "the node record while the caller is on";
    EXPECT_EQ(runTool({TARSIER_TOSS_BINARY}, &output), 5) << output;
    EXPECT_EQ(scratch.readFile("MAINM.DEF"), base) << "the toss wrote into the message file during the call";
    EXPECT_EQ(scratch.readFile("INBOUND/0000abcd.pkt"), packet);
    EXPECT_NE(scratch.readFile("TARSIER.LOG").find("A caller is on the board (node 1)"), std::string::npos);
    problem = caller.play(afterToss);
  }
  if (problem.empty() && !caller.waitFor("Thanks and please call again!", seconds(20))) problem = "no farewell";
  if (problem.empty() && !caller.waitFor("AT", seconds(20))) problem = "the board did not hang up";
  if (problem.empty() && !waitUntilNodeIdle(root)) problem = "the node record did not go back to idle";
  board.stop();
  transcripts_.emplace_back("entering", caller.readableTranscript());
  ASSERT_EQ(problem, "") << board.console();

  ASSERT_EQ(runTool({TARSIER_TOSS_BINARY}, &output), 0) << output << scratch.readFile("TARSIER.LOG");
  EXPECT_FALSE(scratch.exists("INBOUND/0000abcd.pkt"));
  const std::optional<BoardHeader> entered = headerWithSubject("MAINM.DEF", "1:234/10 ");
  const std::optional<BoardHeader> tossed = headerWithSubject("MAINM.DEF", "1:234/10*");
  ASSERT_TRUE(entered.has_value() && tossed.has_value()) << scratch.readFile("TARSIER.LOG");
  EXPECT_EQ(entered->field(HeaderLayout::kFromName).substr(0, 12), "JOHN CALLER ");
  EXPECT_EQ(tossed->field(HeaderLayout::kToName).substr(0, 12), "JOHN CALLER ");
  EXPECT_GT(tossed->record, entered->record);

  // The next call lists both: his own message and the netmail for him.
  const std::string next = call("after-entering", root, returningCallerScansMessages(), "please call again!");
  EXPECT_NE(next.find("# active msgs: 3  Next msg # 4"), std::string::npos);
  const size_t list = next.find("Message base MAIN");
  ASSERT_NE(list, std::string::npos);
  const size_t end = next.find("End Msgs", list);
  ASSERT_NE(end, std::string::npos);
  const std::string listing = next.substr(list, end - list);
  EXPECT_TRUE(std::regex_search(listing, std::regex(R"(\n\*2 +\d\d-\d\d JOHN CALLER +-> BOB NODE +1:234/10\r)"))) << listing;
  EXPECT_TRUE(std::regex_search(listing, std::regex(R"(\n\*3 +\d\d-\d\d PETER POINT +-> JOHN CALLER +1:234/10\*)"))) << listing;
}


namespace {

// The board's conference CHAT carries the echo TARSIER.CHAT, exchanged with
// the uplink 1:234/10.
constexpr char kConference[] = "CHAT";
constexpr char kConferenceFile[] = "CHATM.DEF";
constexpr char kEchoTag[] = "TARSIER.CHAT";
constexpr char kOriginText[] = "The Tarsier Real Board";

// An echomail written in the uplink's area of the echo, as its editor left
// it there for CrashMail to send: its header's fields and its text, with
// tear and origin lines, and no MSGID (SEEN-BY, PATH and AREA are
// CrashMail's to add as it packs the message).
struct UplinkEchomail {
  std::string fromName, toName, subject;
  std::vector<std::string> lines;
};

const UplinkEchomail kFromTheUplink = {
    "Ann Remote", "All", "Echoes, real board",
    {"Hello everyone in TARSIER.CHAT,", "this came from the uplink.", "--- Uplink Editor 1.0",
     " * Origin: The Uplink Board (1:234/10)"}};

// What CrashMail's SCAN left in its outbound for the board: a packet,
// sent unpacked, named by the flow file beside it.
struct ScannedForTheBoard {
  std::vector<fs::path> packets, others;
};
ScannedForTheBoard scannedFiles(const std::string& outbound) {
  ScannedForTheBoard found;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(outbound))
    if (entry.is_regular_file())
      (entry.path().extension() == ".pkt" ? found.packets : found.others).push_back(entry.path());
  return found;
}

const std::string kConferenceReply = "Hello Ann, the board's caller answers in the echo.";
const std::string kNewThreadSubject = "An echo on a 1990 board";
const std::string kNewThreadLine = "A message for everyone, from an RBBS-PC conference.";

// A new caller signs up, J)oins the conference, R)eads the echomail
// numbered echomailNumber and R)eplies to it publicly, E)nters a message of
// his own to All (public, as the board makes every message to All), then
// says G)oodbye.
std::vector<Exchange> newCallerRepliesInTheConference(const std::string& echomailNumber) {
  std::vector<Exchange> script = newCallerLeavesNetmail();
  const auto enter = std::find_if(script.begin(), script.end(), [](const Exchange& e) { return e.answer == "E"; });
  script.erase(enter, script.end());
  script.insert(script.end(), {
      {"MAIN command", "J"},
      {"What conference, L)ist, M)ain ([ENTER] quits)?", kConference},
      {"MAIN command", "R"},
      {"[Q]uit)?", echomailNumber},
      {"R)eply,T)hread", "R"},
      {"Quote", "N"},
      {"Make message p[U]blic", "U"},
      {" 1: ", kConferenceReply},
      {" 2: ", ""},
      {"Edit Sub-function", "S"},
      {"R)eply,T)hread", "N"},
      {"MAIN command", "E"},
      {"To [A]ll,S)ysop, or name?", "A"},
      {"Subject?", kNewThreadSubject},
      {" 1: ", kNewThreadLine},
      {" 2: ", ""},
      {"Edit Sub-function", "S"},
      {"MAIN command", "G"},
      {"End session (Y,[N])?", "Y"},
  });
  return script;
}

// The lines an echomail from the board carries, as the uplink's CrashMail
// stored it: its text first, then the tear line, the board's origin line,
// SEEN-BY with the board and the uplink, a MSGID of the board, and PATH
// with the board, then the uplink, which puts itself on the path as it
// tosses. Returns the MSGID.
std::string expectEchomailFromTheBoard(const StoredMessage& got, const std::string& firstLine) {
  auto lineStarting = [](const std::vector<std::string>& in, const std::string& start) {
    return std::find_if(in.begin(), in.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
  };
  const std::vector<std::string> lines = got.lines();
  EXPECT_FALSE(lines.empty()) << got.text;
  if (lines.empty()) return "";
  EXPECT_EQ(lines.front(), firstLine);
  EXPECT_NE(lineStarting(lines, "---Tarsier "), lines.end()) << got.text;
  EXPECT_NE(lineStarting(lines, std::string(" * Origin: ") + kOriginText + " (1:234/5)"), lines.end()) << got.text;
  const auto seenBy = lineStarting(lines, "SEEN-BY:");
  EXPECT_TRUE(seenBy != lines.end() && *seenBy == "SEEN-BY: 234/5 10") << got.text;
  EXPECT_EQ(lineStarting(lines, kFromTheUplink.lines.front()), lines.end()) << "the echomail replied to went back";
  const std::vector<std::string> kludges = got.kludges();
  const auto path = lineStarting(kludges, "PATH:");
  EXPECT_TRUE(path != kludges.end() && *path == "PATH: 234/5 10") << got.text;
  const auto msgid = lineStarting(kludges, "MSGID: ");
  EXPECT_TRUE(msgid != kludges.end() && std::regex_match(*msgid, std::regex("MSGID: 1:234/5 [0-9A-F]{8}"))) << got.text;
  return msgid == kludges.end() ? "" : *msgid;
}

}  // namespace

TEST_F(RealBoard, CallersReplyInAConferenceGoesOutAsEchomailAndTheUplinkTossesIt) {
  ScratchBoard scratch;
  const std::string root = scratch.path();
  ASSERT_NO_THROW(unpackBoard(distribution_, root));
  ASSERT_NO_THROW(applyBoardSettings(root, kLineSettings));
  // The sysop makes the conference and lists it for callers.
  ASSERT_NO_THROW(preformatConference(root, kConference));
  scratch.writeFile("TEXT/CONFENCE", readWholeFile(std::string(TARSIER_REAL_BOARD_FIXTURES) + "/CONFENCE"));
  scratch.writeConfig({"SYSOP Jane Sysop", "MSGBASE MAINM.DEF", "ADDRESS 1:234/5", "FLAVOR OUT", "OUTBOUND OUT",
                       "INBOUND INBOUND", std::string("AREA1 ") + kEchoTag + " " + kConferenceFile + " 1:234/10",
                       std::string("ORIGIN ") + kOriginText});
  scratch.makeDirectory("OUT");
  scratch.makeDirectory("INBOUND");

  // Tarsier's first run with the area: nothing to send, the uplink's mark
  // set at the empty conference's last message.
  std::string console;
  ASSERT_EQ(runBinary({}, &console), 0) << console << "\n" << scratch.readFile("TARSIER.LOG");
  EXPECT_EQ(scratch.readFile("TARSIER.ECH"), std::string(kEchoTag) + " 1:234/10 0\r\n");

  // The uplink, CrashMail at 1:234/10 carrying the echo with the board:
  // a message written in its area, packed by its SCAN for the board with
  // AREA, SEEN-BY and PATH, and (its editor wrote none) no MSGID.
  CrashMail uplink("UPLINK", {"1:234/10"}, PacketChecks::kNone, {{"1:234/5", ""}}, {}, {{kEchoTag, {"1:234/5"}}});
  std::string written;
  for (const std::string& line : kFromTheUplink.lines) written += line + "\r";
  writeText(uplink.areaDirectory(kEchoTag) + "/2.msg",
            storedMessageBytes(kFromTheUplink.fromName, kFromTheUplink.toName, kFromTheUplink.subject, written,
                               {1, 234, 10, 0}, {1, 234, 10, 0}, kStoredLocal));
  ASSERT_EQ(uplink.scan(&console), 0) << console;
  const ScannedForTheBoard scanned = scannedFiles(uplink.outboundDirectory());
  ASSERT_EQ(scanned.packets.size(), 1u) << console << uplink.log();
  const PacketView packed = readPacketFile(scanned.packets.front().string());
  ASSERT_EQ(packed.messages.size(), 1u);
  const std::vector<std::string>& packedKludges = packed.messages.front().kludges;
  EXPECT_EQ(packed.messages.front().textLines.front(), std::string("AREA:") + kEchoTag);
  EXPECT_NE(std::find(packedKludges.begin(), packedKludges.end(), "PATH: 234/10"), packedKludges.end())
      << packed.messages.front().text;
  EXPECT_EQ(std::find_if(packedKludges.begin(), packedKludges.end(),
                         [](const std::string& k) { return k.rfind("MSGID:", 0) == 0; }),
            packedKludges.end())
      << "CrashMail's SCAN wrote a MSGID: " << packed.messages.front().text;

  // The packet moved into the board's inbound, as the mailer leaves it
  // (its flow file gone with it), and tarsier-toss, run while no caller is
  // on, posts the echomail into the conference and nothing into the main
  // message base.
  const std::string mainAsUnpacked = scratch.readFile("MAINM.DEF");
  fs::rename(scanned.packets.front(), "INBOUND/" + scanned.packets.front().filename().string());
  for (const fs::path& flow : scanned.others) fs::remove(flow);
  ASSERT_EQ(runTool({TARSIER_TOSS_BINARY}, &console), 0) << console << scratch.readFile("TARSIER.LOG");
  EXPECT_TRUE(fs::is_empty("INBOUND")) << scratch.readFile("TARSIER.LOG");
  EXPECT_EQ(scratch.readFile("MAINM.DEF"), mainAsUnpacked);
  const std::optional<BoardHeader> arrived = headerWithSubject(kConferenceFile, kFromTheUplink.subject);
  ASSERT_TRUE(arrived.has_value()) << scratch.readFile("TARSIER.LOG");
  EXPECT_EQ(arrived->field(HeaderLayout::kDate), "05-07-93") << "the day it was written at the uplink";
  const std::string arrivedNumber(trimTrailingBlanks(arrived->field(HeaderLayout::kNumber)));

  // While the caller types his reply in the conference, the board's node
  // record in MAINM.DEF says he is on; the conference's own node record
  // stays as pre-formatted.
  const std::string preformattedNode = recordOf(scratch.readFile(kConferenceFile), NodeLayout::kFirstNodeRecord);
  const Midway typingTheReply{" 2: ", [&] {
    EXPECT_EQ(nodeActivity(root), NodeLayout::kCallerOn) << "MAINM.DEF's node record while the caller is on";
    EXPECT_EQ(recordOf(scratch.readFile(kConferenceFile), NodeLayout::kFirstNodeRecord), preformattedNode);
  }};
  const std::string transcript = call("conference", root, newCallerRepliesInTheConference(arrivedNumber),
                                      "Thanks and please call again!", Stop::kAfterHangUp, typingTheReply);
  ASSERT_FALSE(HasFailure());
  // The caller finds the conference in the list, joins it, and the board
  // counts the echomail in it and shows it as a caller reads it: from its
  // writer to ALL, written when the uplink's message says, its subject, its
  // text with the tear and origin lines, no AREA, kludge, SEEN-BY or PATH.
  const size_t joined = transcript.find("Welcome to CHAT Conference");
  ASSERT_NE(joined, std::string::npos) << "the caller could not join the conference";
  EXPECT_NE(transcript.rfind("\r\nCHAT      The FidoNet echo TARSIER.CHAT", joined), std::string::npos);
  EXPECT_NE(transcript.find("# active msgs: 1  Next msg # 2", joined), std::string::npos);
  const size_t read = transcript.find("Msg #:  " + arrivedNumber);
  ASSERT_NE(read, std::string::npos) << "the caller could not read the echomail";
  const std::string shown = transcript.substr(read, transcript.find("R)eply,T)hread", read) - read);
  EXPECT_NE(shown.find("From:  ANN REMOTE "), std::string::npos) << shown;
  EXPECT_NE(shown.find("To:  ALL "), std::string::npos) << shown;
  EXPECT_NE(shown.find("Sent: 05-07-93 12:34"), std::string::npos) << "when it was written at the uplink:\n" << shown;
  EXPECT_NE(shown.find("Re:  " + kFromTheUplink.subject), std::string::npos) << shown;
  for (const std::string& line : kFromTheUplink.lines) EXPECT_NE(shown.find(line + "\r\n"), std::string::npos) << shown;
  for (const char* control : {"AREA:", "SEEN-BY", "PATH:", "\x01"})
    EXPECT_EQ(shown.find(control), std::string::npos) << control << " shown:\n" << shown;

  // The reply as the board stores it in a conference: public (no status,
  // "^KILL^"), to the writer replied to, its subject the board's "(R)" and
  // the subject replied to as the header holds it, the export mark's "*"
  // included.
  const std::optional<BoardHeader> reply = headerWithSubject(kConferenceFile, "(R)");
  ASSERT_TRUE(reply.has_value()) << "no reply in " << kConferenceFile;
  EXPECT_EQ(reply->field(HeaderLayout::kStatus), " ");
  EXPECT_EQ(trimTrailingBlanks(reply->field(HeaderLayout::kPassword)), "^KILL^");
  EXPECT_EQ(trimTrailingBlanks(reply->field(HeaderLayout::kFromName)), "JOHN CALLER");
  EXPECT_EQ(trimTrailingBlanks(reply->field(HeaderLayout::kToName)), "ANN REMOTE");
  EXPECT_EQ(trimTrailingBlanks(reply->field(HeaderLayout::kSubject)), "(R)" + kFromTheUplink.subject + "*");
  // The caller's own message to All, as the board stores it: public, its
  // subject in upper case.
  const std::optional<BoardHeader> own = headerWithSubject(kConferenceFile, upperCase(kNewThreadSubject));
  ASSERT_TRUE(own.has_value()) << "no message to All in " << kConferenceFile;
  EXPECT_EQ(own->field(HeaderLayout::kStatus), " ");
  EXPECT_EQ(trimTrailingBlanks(own->field(HeaderLayout::kToName)), "ALL");
  EXPECT_EQ(trimTrailingBlanks(own->field(HeaderLayout::kSubject)), upperCase(kNewThreadSubject));
  const std::string lastNumber(trimTrailingBlanks(own->field(HeaderLayout::kNumber)));

  // Tarsier sends the caller's two messages, and only them, to the uplink;
  // the conference stays as the board wrote it (the marks are Tarsier's
  // own).
  const std::string conferenceAsWritten = scratch.readFile(kConferenceFile);
  ASSERT_EQ(runBinary({}, &console), 0) << console << "\n" << scratch.readFile("TARSIER.LOG");
  ASSERT_TRUE(scratch.exists("OUT/00EA000A.OUT")) << scratch.readFile("TARSIER.LOG");
  EXPECT_EQ(scratch.readFile("TARSIER.ECH"), std::string(kEchoTag) + " 1:234/10 " + lastNumber + "\r\n");
  EXPECT_EQ(scratch.readFile(kConferenceFile), conferenceAsWritten);

  // The uplink's CrashMail tosses them into its area of the echo, each
  // once, as the caller wrote it.
  const TossResult toss = uplink.toss("OUT/00EA000A.OUT");
  ASSERT_EQ(toss.exitStatus, 0) << toss.output;
  EXPECT_EQ(toss.packetOrigin, "1:234/5.0");
  const std::vector<StoredMessage> area = readMessageArea(uplink.areaDirectory(kEchoTag));
  ASSERT_EQ(area.size(), 3u) << toss.output << uplink.log();
  EXPECT_EQ(area[0].fromName, kFromTheUplink.fromName) << "the uplink's own echomail comes first";
  // The reply in FidoNet's form: Re: and the subject answered, where the
  // board wrote (R) and its own; no REPLY line, as the echomail answered
  // came without a MSGID.
  EXPECT_EQ(area[1].fromName, "John Caller");
  EXPECT_EQ(area[1].toName, "Ann Remote");
  EXPECT_EQ(area[1].subject, "Re: " + kFromTheUplink.subject);
  const std::string replyMsgid = expectEchomailFromTheBoard(area[1], kConferenceReply);
  const std::vector<std::string> replyKludges = area[1].kludges();
  EXPECT_EQ(std::find_if(replyKludges.begin(), replyKludges.end(),
                         [](const std::string& k) { return k.rfind("REPLY:", 0) == 0; }),
            replyKludges.end())
      << area[1].text;
  EXPECT_EQ(area[2].fromName, "John Caller");
  EXPECT_EQ(area[2].toName, "All");
  EXPECT_EQ(area[2].subject, upperCase(kNewThreadSubject));
  EXPECT_NE(expectEchomailFromTheBoard(area[2], kNewThreadLine), replyMsgid);
  EXPECT_TRUE(uplink.badArea().empty()) << uplink.log();
  EXPECT_TRUE(uplink.leftovers().empty()) << ::testing::PrintToString(uplink.leftovers());

  // Once only: the next run has nothing for the uplink.
  fs::remove("OUT/00EA000A.OUT");
  ASSERT_EQ(runBinary({}, &console), 0) << console << "\n" << scratch.readFile("TARSIER.LOG");
  EXPECT_FALSE(scratch.exists("OUT/00EA000A.OUT")) << scratch.readFile("TARSIER.LOG");
}

#else
#include <gtest/gtest.h>

// DOSBox, binkd and CrashMail are Linux programs here, driven over a
// pseudo-terminal and sockets.
TEST(RealBoard, CallersNetmailReachesAnotherSystemAndTheBoardStillReadsItsFile) {
  GTEST_SKIP() << "needs Linux: RBBS-PC under DOSBox, binkd and CrashMail";
}
#endif
