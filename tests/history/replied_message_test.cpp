// The look-up of the tossed message a reply answers, against a message
// base laid out as the toss posts; a reply's subject; the history's lines
// as the look-up reads them. Whole runs of both programs on one board are
// in interop/toss_then_export_test.cpp.
#include "history/replied_message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "history/toss_history.h"
#include "msgbase/message_file.h"
#include "support/board.h"
#include "support/faulty_file_system.h"

namespace {

// Three netmail tossed to Jane Sysop, at records 3, 5 and 7: from Peter
// Point at 1:234/10, from Paul Other at 1:234/20, and a newer one from
// Peter Point since killed.
class TossedMessagesTest : public ::testing::Test {
 protected:
  TossedMessagesTest() {
    BoardMessage first = tossed("PETER POINT", "1:234/10*", "Subject: First");
    BoardMessage second = tossed("PAUL OTHER", "1:234/20*", "Subject: Re: Second");
    BoardMessage killed = tossed("PETER POINT", "1:234/10*", "Subject: Third");
    killed.activeFlag = '\xE2';
    MessageBaseBuilder().add(first).add(second).add(killed).writeTo("MAINM.DEF");
    std::string history;
    std::string line;
    for (int n = 1; n <= 3; ++n) {
      writeHistoryLine(line, kPostedState, n, 1 + 2 * n, "Jane Sysop", msgidKey("1:234/10 " + std::to_string(n), 7));
      history += line;
    }
    messages.readLines(history);
  }

  static BoardMessage tossed(const std::string& from, const std::string& subject, const std::string& firstLine) {
    BoardMessage message;
    message.status = "*";
    message.fromName = from;
    message.subject = subject;
    message.lines = {firstLine, "Text."};
    return message;
  }

  ScratchBoard board;
  TossedMessages messages;
};

TEST_F(TossedMessagesTest, TheNewestMessageStillThereOfTheWriterFromTheAddress) {
  FaultPlan onlyTheBase;
  onlyTheBase.pathContains = "MAINM.DEF";
  FaultyFileSystem counting(onlyTheBase);
  ScopedFileSystem inPlace(counting);
  std::unique_ptr<MessageFile> base = MessageFile::open("MAINM.DEF");
  int readsBefore = counting.countedOf(FileOperation::kRead);

  std::optional<RepliedMessage> peter = messages.find(*base, {"Jane Sysop", "Peter Point", "1:234/10"});
  ASSERT_TRUE(peter);
  EXPECT_EQ(peter->number, 1) << "the newer one is killed";
  EXPECT_EQ(peter->msgid, "1:234/10 1");
  EXPECT_EQ(peter->subject, "First");
  std::optional<RepliedMessage> paul = messages.find(*base, {"JANE SYSOP", "PAUL OTHER", "1:234/20"});
  ASSERT_TRUE(paul);
  EXPECT_EQ(paul->number, 2);
  EXPECT_EQ(paul->subject, "Re: Second");
  EXPECT_FALSE(messages.find(*base, {"Jane Sysop", "Paul Other", "1:234/10"})) << "another address";
  EXPECT_FALSE(messages.find(*base, {"John Caller", "Paul Other", "1:234/20"})) << "another replier";
  EXPECT_FALSE(messages.find(*base, {"Jane Sysop", "Mary Other", ""})) << "another writer";
  std::optional<RepliedMessage> anyAddress = messages.find(*base, {"Jane Sysop", "Paul Other", ""});
  ASSERT_TRUE(anyAddress) << "no address to compare, as for a conference's echomail";
  EXPECT_EQ(anyAddress->number, 2);
  // Each header once (three), then one text record per message found (three).
  EXPECT_EQ(counting.countedOf(FileOperation::kRead) - readsBefore, 6);
  base->close();
}

// The netmail and each area are looked up among their own lines: an
// echomail tossed into a conference whose header happens to lie at a
// netmail's record, with its number and addressee, answers no netmail.
TEST_F(TossedMessagesTest, TheNetmailAndEachAreaAnswerFromTheirOwnLines) {
  std::string history;
  std::string line;
  writeHistoryLine(line, kPostedState, 1, 3, "Jane Sysop", msgidKey("1:234/10 1", 7));
  history += line;
  writeHistoryLine(line, kPostedState, 1, 3, "Jane Sysop", areaKey("FIDOTEST", msgidKey("2:5/6 abc", 7)));
  history += line;
  messages.readLines(history);
  std::unique_ptr<MessageFile> base = MessageFile::open("MAINM.DEF");
  std::optional<RepliedMessage> netmail = messages.find(*base, {"Jane Sysop", "Peter Point", "1:234/10"});
  ASSERT_TRUE(netmail);
  EXPECT_EQ(netmail->msgid, "1:234/10 1");
  std::optional<RepliedMessage> echomail = messages.findEchomail(*base, {"FIDOTEST", "Peter Point", "1:234/10*"});
  ASSERT_TRUE(echomail) << "the same header, as a conference's";
  EXPECT_EQ(echomail->msgid, "2:5/6 abc");
  EXPECT_FALSE(messages.findEchomail(*base, {"RBBS_PC", "Peter Point", "1:234/10*"})) << "another area";
  base->close();
}

// The reader's bound holds the history at its bounds, its lines the
// longest, whatever the areas: the netmail in front of all areas' echomail
// is read. One line more and it is past the bound: only the end is read,
// from a line's start.
TEST_F(TossedMessagesTest, AHistoryWithinItsBoundIsReadWholeAndALongerOneFromItsEnd) {
  std::string history;
  writeHistoryLine(history, kPostedState, 1, 3, "Jane Sysop", msgidKey("1:234/10 1", 7));
  for (size_t i = 0; history.size() < kMostHistoryBytes; ++i) {
    std::string line = "+\t1\t3\tALL\tAREA A" + std::to_string(i % 999) + " DIGEST " + std::to_string(i);
    line.resize(std::min(kMostLineBytes, kMostHistoryBytes - history.size()) - 1, 'x');
    history += line + "\n";
  }
  ASSERT_EQ(history.size(), kMostHistoryBytes);
  std::unique_ptr<MessageFile> base = MessageFile::open("MAINM.DEF");
  for (bool longer : {false, true}) {
    board.writeFile(std::string(kHistoryName), history + (longer ? "+\t1\t3\tALL\tAREA A1 DIGEST last\n" : ""));
    std::unique_ptr<File> file = fileSystem().open(std::string(kHistoryName), OpenMode::kReadOnly);
    messages.read(*file);
    file->close();
    EXPECT_EQ(messages.find(*base, {"Jane Sysop", "Peter Point", "1:234/10"}).has_value(), !longer) << longer;
    EXPECT_FALSE(messages.empty()) << "the echomail read";
  }
  base->close();
}

// Echomail tossed into the conference of CHAT, in the order of the history:
// Ann's, Bob's of the same subject, Ann's of another subject, Ann's whose
// subject the header cut (the toss then wrote it whole into the text), and
// a newer one of Ann's of the other subject, since killed.
class EchomailRepliesTest : public ::testing::Test {
 protected:
  EchomailRepliesTest() {
    const std::string cut = "A subject much longer th";  // the 24 columns the toss leaves before the mark
    BoardMessage killed = tossed("ANN REMOTE", "Another topic*", "Killed.");
    killed.activeFlag = '\xE2';
    MessageBaseBuilder()
        .add(tossed("ANN REMOTE", "Echoes, real board*", "Hello."))
        .add(tossed("BOB NODE", "Echoes, real board*", "Hi."))
        .add(tossed("ANN REMOTE", "Another topic*", "More."))
        .add(tossed("ANN REMOTE", cut + "*", "Subject: " + cut + "an the header holds"))
        .add(killed)
        .writeTo("CHATM.DEF");
    std::string history;
    std::string line;
    for (int n = 1; n <= 5; ++n) {
      writeHistoryLine(line, kPostedState, n, 1 + 2 * n, "All", areaKey("CHAT", msgidKey("1:234/10 " + std::to_string(n), 7)));
      history += line;
    }
    messages.readLines(history);
  }

  static BoardMessage tossed(const std::string& from, const std::string& subject, const std::string& firstLine) {
    BoardMessage message;
    message.fromName = from;
    message.toName = "ALL";
    message.subject = subject;
    message.lines = {firstLine};
    return message;
  }

  ScratchBoard board;
  TossedMessages messages;
};

// A reply is the board's: to the writer, "(R)" and the subject as the
// header holds it, cut to the field; whoever writes it.
TEST_F(EchomailRepliesTest, TheNewestEchomailOfTheWriterAndTheSubjectStillThere) {
  FaultPlan onlyTheConference;
  onlyTheConference.pathContains = "CHATM.DEF";
  FaultyFileSystem counting(onlyTheConference);
  ScopedFileSystem inPlace(counting);
  std::unique_ptr<MessageFile> conference = MessageFile::open("CHATM.DEF");
  int readsBefore = counting.countedOf(FileOperation::kRead);

  const struct {
    const char* toName;
    const char* subjectReplied;  // the reply's subject field behind "(R)"
    int number;                  // 0: none answered
    const char* subject;
  } cases[] = {
      {"ANN REMOTE", "Echoes, real board*   ", 1, "Echoes, real board"},
      {"Ann Remote", "ECHOES, REAL BOARD*", 1, "Echoes, real board"},
      {"BOB NODE", "Echoes, real board*", 2, "Echoes, real board"},
      {"ANN REMOTE", "Another topic*", 3, "Another topic"},  // the newer one is killed
      {"ANN REMOTE", "A subject much longer", 4, "A subject much longer than the header holds"},
      {"ANN REMOTE", "Echoes, real board", 0, ""},  // the board copies the mark where it has room
      {"CARL CALLER", "Echoes, real board*", 0, ""},
      {"ANN REMOTE", "Echoes", 0, ""},
      {"ANN REMOTE", "", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subjectReplied);
    std::optional<RepliedMessage> answered = messages.findEchomail(*conference, {"CHAT", c.toName, c.subjectReplied});
    ASSERT_EQ(answered.has_value(), c.number != 0);
    if (!answered) continue;
    EXPECT_EQ(answered->number, c.number);
    EXPECT_EQ(answered->msgid, "1:234/10 " + std::to_string(c.number));
    EXPECT_EQ(answered->subject, c.subject);
  }
  // Each header once (five), then the text record of the cut subject.
  EXPECT_EQ(counting.countedOf(FileOperation::kRead) - readsBefore, 6);
  EXPECT_FALSE(messages.findEchomail(*conference, {"OTHER", "ANN REMOTE", "Echoes, real board*"}));
  conference->close();
}

TEST(ReplySubject, ReOnceAndCutToThePacketsField) {
  struct {
    std::string original;
    std::string reply;
  } const cases[] = {
      {"Hello", "Re: Hello"},
      {"  Hello", "Re: Hello"},
      {"Re: Hello", "Re: Hello"},
      {"RE: Hello", "RE: Hello"},
      {"re:Hello", "re:Hello"},
      {"Reunion", "Re: Reunion"},
      {"", ""},
      {std::string(71, 'x'), "Re: " + std::string(67, 'x')},
  };
  for (const auto& c : cases) EXPECT_EQ(replySubject(c.original), c.reply) << c.original;
  EXPECT_EQ(replySubject(std::string(100, 'y')).size(), kMostPacketSubjectBytes);
}

TEST(TossedMessagesReading, ATornOrOverlongLineAndLinesBeyondTheBoundAreLeftOut) {
  TossedMessages tossed;
  tossed.readLines("+\t1\t3\tJANE\tMSGID a 0123456789abcdef\n+\t2\t5\tJOHN\tMSGID b");
  EXPECT_FALSE(tossed.empty());
  tossed.readLines("+\t2\t5\tJOHN\tMSGID " + std::string(kMostLineBytes, 'b') + "\n");
  EXPECT_TRUE(tossed.empty()) << "a line past its bound";
  tossed.readLines("+\t2\t5\tJOHN\tMSGID b");
  EXPECT_TRUE(tossed.empty()) << "a torn line";
  tossed.readLines("garbage\n+\t0\t5\tJOHN\tMSGID b\n");
  EXPECT_TRUE(tossed.empty()) << "no number, no record";
}

}  // namespace
