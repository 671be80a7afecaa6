// msgform: a letter file posted into a real message base of the board the
// way the board posts a message; every refusal leaves the message base as it
// was.
#include "msgform/letter_posting.h"

#include <gtest/gtest.h>

#include "common/version.h"
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "board/board_lock.h"
#include "common/child_process.h"
#include "console/console.h"
#include "msgform/msgform_fixture.h"
#include "support/board.h"
#include "support/faulty_file_system.h"
#include "support/tools.h"

namespace {

using std::string_literals::operator""s;

TEST_F(MsgformTest, PostsAfterTheWelcomeMessageAndUpdatesTheCheckpointLast) {
  MsgformRequest request = parseMsgformArguments({"/LTR:LETTER.TXT", "/MSG:MAINM.DEF", "/PRI", "/NET", "/TO:Jane", "Sysop"});
  PostedMessage posted = postLetter(request, kPostedAt);
  EXPECT_EQ(posted.number, 2);
  EXPECT_EQ(posted.firstRecord, kSampleNextRecord);
  EXPECT_EQ(posted.recordCount, 2);

  std::string after = base();
  ASSERT_EQ(after.size(), original.size());
  // Checkpoint: number and next available record, whole width; nothing else.
  std::string checkpoint = withField(withField(recordOf(original, 1), 0, " 2      "), 74, " 14    ");
  EXPECT_EQ(recordOf(after, 1), checkpoint);
  for (int record = 2; record <= 11; ++record) EXPECT_EQ(recordOf(after, record), recordOf(original, record)) << record;
  for (int record = 14; record <= 64; ++record) EXPECT_EQ(recordOf(after, record), recordOf(original, record)) << record;

  std::string header = "*" "2   " + fit("JOHN CALLER", 31) + fit("JANE SYSOP", 22) + "12:34:56" " " "05-07-93" +
                       fit("1:234/6", 25) + fit("^READ^", 15) + "\xE1" " 2  " "  " "      ";
  EXPECT_EQ(recordOf(after, 12), header);
  EXPECT_EQ(recordOf(after, 13), fit("Hello there.\xE3Second line.\xE3", 128));
}

TEST_F(MsgformTest, PublicLetterHasNoStatusNorPasswordAndNumbersRise) {
  // 200 characters and their line end are 201 bytes, one record too many for 128, so the message
  // has two text records and three in all.
  board.writeFile(kLetter, "Tarsier\r\nFailed Netmail Attempt\r\n" + std::string(200, 'x') + "\r\n");
  MsgformRequest request = parseMsgformArguments({"/LTR:LETTER.TXT", "/MSG:MAINM.DEF", "/TO:john caller"});
  postLetter(request, kPostedAt);
  // The same request again: the second message can only get its number and place from the
  // checkpoint the first one wrote. It fills records 15 to 17, leaving 18 as the next available.
  PostedMessage second = postLetter(request, kPostedAt);
  EXPECT_EQ(second.number, 3);
  EXPECT_EQ(second.firstRecord, 15);  // 12 + 3 records
  std::string after = base();
  EXPECT_EQ(recordOf(after, 1).substr(0, 8), " 3      ");
  EXPECT_EQ(recordOf(after, 1).substr(74, 7), " 18    ");
  std::string header = recordOf(after, 15);
  EXPECT_EQ(header.substr(0, 5), " 3   ");
  EXPECT_EQ(header.substr(5, 31), fit("TARSIER", 31));
  EXPECT_EQ(header.substr(36, 22), fit("JOHN CALLER", 22));
  // The names are stored in capitals, but the subject keeps its case.
  EXPECT_EQ(header.substr(75, 25), fit("Failed Netmail Attempt", 25));
  EXPECT_EQ(header.substr(100, 15), std::string(15, ' '));
  EXPECT_EQ(header.substr(116, 4), " 3  ");
  EXPECT_EQ(recordOf(after, 16) + recordOf(after, 17), fit(std::string(200, 'x') + "\xE3", 256));
}

TEST_F(MsgformTest, LetterLinesEndWithCrLfCrOrLf) {
  const struct {
    const char* name;
    std::string bytes;
    std::string from, subject;
    std::vector<std::string> text;
  } cases[] = {
      {"CR LF", "W\r\nS\r\nA\r\nB\r\n", "W", "S", {"A", "B"}},
      {"lone CR, last line unended", "W\rS\rA\rB", "W", "S", {"A", "B"}},
      {"a text ending in CR, then CR LF, keeps its empty line", "W\r\nS\r\nA\r\r\n", "W", "S", {"A", ""}},
      {"blank lines and E3h stay as they are", "W\r\nS\r\n \r\n\r\nx\xE3y\r\n", "W", "S", {" ", "", "x\xE3y"}},
      // A letter written on Linux: LF alone ends its lines too.
      {"LF", "JOHN CALLER\n1:234/10\nHELLO JANE\n\nBYE\n", "JOHN CALLER", "1:234/10", {"HELLO JANE", "", "BYE"}},
      {"LF and CR LF mixed", "W\nS\r\nT\n", "W", "S", {"T"}},
      {"LF CR is two line ends", "W\n\rS", "W", "", {"S"}},
      {"no subject", "W\r\n", "W", "", {}},
      {"empty", "", "", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Letter letter = letterFromBytes(c.bytes);
    EXPECT_EQ(letter.fromName, c.from);
    EXPECT_EQ(letter.subject, c.subject);
    EXPECT_EQ(letter.textLines, c.text);
  }
}

TEST_F(MsgformTest, LongFieldsAreCutAndALetterWithoutTextIsOneRecord) {
  // Each value is longer than its field: 40 characters for 31, 30 for 25 and, in the request
  // below, 30 for 22. With no text lines the header stands alone, so the next available record is
  // 13.
  board.writeFile(kLetter, std::string(40, 'f') + "\r\n" + std::string(30, 's') + "\r\n");
  MsgformRequest request = parseMsgformArguments({"/LTR:LETTER.TXT", "/MSG:MAINM.DEF", "/TO:" + std::string(30, 't')});
  PostedMessage posted = postLetter(request, kPostedAt);
  EXPECT_EQ(posted.recordCount, 1);
  std::string header = recordOf(base(), 12);
  EXPECT_EQ(header.substr(5, 31), std::string(31, 'F'));
  EXPECT_EQ(header.substr(36, 22), std::string(22, 'T'));
  EXPECT_EQ(header.substr(75, 25), std::string(25, 's'));
  EXPECT_EQ(header.substr(116, 4), " 1  ");
  EXPECT_EQ(recordOf(base(), 1).substr(74, 7), " 13    ");
}

TEST_F(MsgformTest, CommandLine) {
  const struct {
    std::vector<std::string> arguments;
    std::string toName;
    bool privateMessage, netmail;
  } cases[] = {
      {{"/LTR:L", "/MSG:M", "/PRI", "/NET", "/TO:John Caller"}, "John Caller", true, true},
      {{"/LTR:L", "/MSG:M", "/TO:John", "Caller"}, "John Caller", false, false},
      {{"/ltr:L", "/msg:M", "/pri", "/to:john"}, "john", true, false},
      {{"/LTR:L", "/MSG:M", "/TO:", "John"}, "John", false, false},
      {{"/LTR:L", "/MSG:M", "/TO:A", "/PRI"}, "A /PRI", false, false},  // all after /TO: is the name
  };
  // The switches are accepted in small letters, while the name keeps the case it was typed in. A
  // bare "/TO:" takes its name from the next argument, without a leading blank.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.toName);
    MsgformRequest request = parseMsgformArguments(c.arguments);
    EXPECT_EQ(request.toName, c.toName);
    EXPECT_EQ(request.privateMessage, c.privateMessage);
    EXPECT_EQ(request.netmail, c.netmail);
  }
  // A blank inside a single argument belongs to the path.
  MsgformRequest request = parseMsgformArguments({"/LTR:A B.LTR", "/MSG:MAIN M.DEF", "/TO:X"});
  EXPECT_EQ(request.letterPath, "A B.LTR");
  EXPECT_EQ(request.messageBasePath, "MAIN M.DEF");
}

// Each refusal: exit status 1, one line on standard error, the message base
// byte for byte as it was.
TEST_F(MsgformTest, RefusalsChangeNothing) {
  const std::vector<std::string> good = {"/LTR:LETTER.TXT", "/MSG:MAINM.DEF", "/PRI", "/NET", "/TO:JANE SYSOP"};
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::function<void(const ScratchBoard&)> setUp;
    int status = 1;  // 2: a command line not understood, answered with the usage
  } cases[] = {
      {"no arguments", {}, nullptr, 2},
      {"missing /TO:", {"/LTR:LETTER.TXT", "/MSG:MAINM.DEF", "/PRI", "/NET"}, nullptr, 2},
      {"empty /TO:", {"/LTR:LETTER.TXT", "/MSG:MAINM.DEF", "/TO:"}, nullptr, 2},
      {"missing /LTR:", {"/MSG:MAINM.DEF", "/TO:X"}, nullptr, 2},
      {"missing /MSG:", {"/LTR:LETTER.TXT", "/TO:X"}, nullptr, 2},
      {"unknown switch", {"/LTR:LETTER.TXT", "/MSG:MAINM.DEF", "/KILL", "/TO:X"}, nullptr, 2},
      {"missing letter file", {"/LTR:NONE.TXT", "/MSG:MAINM.DEF", "/TO:X"}, nullptr},
      {"letter file a directory", good, [](const ScratchBoard& b) {
         std::filesystem::remove(b.path() + "/LETTER.TXT");
         b.makeDirectory("LETTER.TXT");
       }},
      {"message base a directory", {"/LTR:LETTER.TXT", "/MSG:OUT", "/TO:X"},
       [](const ScratchBoard& b) { b.makeDirectory("OUT"); }},
      {"highest number 9999", good, [](const ScratchBoard& b) {
         b.writeFile(kBase, withField(b.readFile(kBase), 0, " 9999   "));
       }},
      {"highest number beyond 16 bits", good, [](const ScratchBoard& b) {
         b.writeFile(kBase, withField(b.readFile(kBase), 0, " 40000  "));
       }},
      {"would reach the last record", good, [](const ScratchBoard& b) {
         b.writeFile(kBase, withField(b.readFile(kBase), 81, " 13    "));
       }},
      {"no next available record", good, [](const ScratchBoard& b) {
         b.writeFile(kBase, withField(b.readFile(kBase), 74, "       "));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    board.writeFile(kBase, original);
    if (c.setUp) c.setUp(board);
    std::string before = base();
    EXPECT_EQ(run(c.arguments), c.status);
    EXPECT_EQ(base(), before);
    if (c.status == 2) {
      // The reason (none without arguments), then the usage.
      size_t usage = errors.find("Usage: msgform /LTR:file");
      EXPECT_EQ(usage, c.arguments.empty() ? 0 : errors.find('\n') + 1) << errors;
      EXPECT_NE(errors.find("Exit status: 0"), std::string::npos) << errors;
    } else {
      EXPECT_TRUE(errors.starts_with("msgform: ")) << errors;
      EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    }
    EXPECT_TRUE(errors.ends_with("\n"));
    std::filesystem::remove_all(board.path() + "/LETTER.TXT");
    board.writeFile(kLetter, "John Caller\r\n1:234/6\r\nHello there.\r\nSecond line.\r\n");
  }
  // A message base that does not exist is not created.
  EXPECT_EQ(run({"/LTR:LETTER.TXT", "/MSG:NONE.DEF", "/TO:X"}), 1);
  EXPECT_FALSE(board.exists("NONE.DEF"));
}

TEST_F(MsgformTest, TheLimitsThemselvesStillFit) {
  const std::vector<std::string> arguments = {"/LTR:LETTER.TXT", "/MSG:MAINM.DEF", "/TO:X"};
  // 9998 is the highest number that still has a successor of four digits; the refusals above start
  // at 9999.
  board.writeFile(kBase, withField(original, 0, " 9998   "));
  EXPECT_EQ(run(arguments), 0) << errors;
  EXPECT_EQ(recordOf(base(), 12).substr(1, 4), "9999");
  EXPECT_EQ(recordOf(base(), 1).substr(0, 8), " 9999   ");

  // Two records at 12 and 13: the next available record becomes 14, the last.
  board.writeFile(kBase, withField(original, 81, " 14    "));
  // The base was written anew from original, so the message goes to record 12 again and not behind
  // the one just posted.
  EXPECT_EQ(run(arguments), 0) << errors;
  EXPECT_EQ(recordOf(base(), 1).substr(74, 7), " 14    ");
}

TEST_F(MsgformTest, MessageBaseThatCannotBeOpenedForWriting) {
  // Only opens whose path contains the base's name are counted, so the letter can still be read
  // and the first open of the base is the one that fails.
  FaultyFileSystem readOnly({.failAt = 1, .platformError = EROFS, .pathContains = kBase,
                             .counts = [](FileOperation op) { return op == FileOperation::kOpen; }});
  ScopedFileSystem scope(readOnly);
  EXPECT_EQ(run({"/LTR:LETTER.TXT", "/MSG:MAINM.DEF", "/TO:X"}), 1);
  // Shows that the planned failure was really reached; exit status 1 alone could have come from
  // another refusal.
  EXPECT_TRUE(readOnly.injected());
  EXPECT_EQ(base(), original);
  EXPECT_NE(errors.find("for writing"), std::string::npos) << errors;
}

// A write that fails never leaves a listed message of blank records: the
// checkpoint is written only after the message.
TEST_F(MsgformTest, AFailedWriteLeavesTheCheckpointAsItWas) {
  for (int failingWrite : {1, 2}) {
    SCOPED_TRACE(failingWrite);
    board.writeFile(kBase, original);
    FaultyFileSystem full({.failAt = failingWrite, .platformError = ENOSPC, .pathContains = kBase,
                           .counts = [](FileOperation op) { return op == FileOperation::kWrite; }});
    ScopedFileSystem scope(full);
    EXPECT_EQ(run({"/LTR:LETTER.TXT", "/MSG:MAINM.DEF", "/TO:X"}), 1);
    EXPECT_TRUE(full.injected());
    // Only the checkpoint is compared. When the second write fails, the first has already gone
    // through, so records from 12 on may differ from the original.
    EXPECT_EQ(recordOf(base(), 1), recordOf(original, 1));
  }
}

TEST_F(MsgformTest, PostsWithTheLocalDateAndTime) {
  EXPECT_EQ(run({"/LTR:LETTER.TXT", "/MSG:MAINM.DEF", "/TO:X"}), 0) << errors;
  std::string header = recordOf(base(), 12);
  // The clock is the real one here, so only the shape can be checked. The seconds may begin with
  // 6, which lets a leap second pass.
  EXPECT_TRUE(std::regex_match(header.substr(58, 8), std::regex("[0-2][0-9]:[0-5][0-9]:[0-6][0-9]")))
      << header.substr(58, 8);
  EXPECT_EQ(header[66], ' ');
  EXPECT_TRUE(std::regex_match(header.substr(67, 8), std::regex("[01][0-9]-[0-3][0-9]-[0-9][0-9]")))
      << header.substr(67, 8);
}

// The program itself: the exit status and the one line on standard error.
TEST_F(MsgformTest, TheProgram) {
  // Standard output and standard error together: a posting writes nothing
  // on standard output.
  auto runProgram = [](std::vector<std::string> arguments, std::string* output) {
    arguments.insert(arguments.begin(), MSGFORM_BINARY);
    return runTool(arguments, output);
  };
  std::string output;
  EXPECT_EQ(runProgram({"/LTR:LETTER.TXT", "/MSG:MAINM.DEF", "/PRI", "/NET"}, &output), 2);
  EXPECT_EQ(output.rfind("msgform: no addressee given (/TO:name)\nUsage: msgform ", 0), 0u) << output;
  EXPECT_EQ(runProgram({"--version"}, &output), 0);
  EXPECT_EQ(output, "msgform " TARSIER_VERSION "\n");
  EXPECT_EQ(base(), original);
  EXPECT_EQ(runProgram({"/LTR:LETTER.TXT", "/MSG:MAINM.DEF", "/PRI", "/NET", "/TO:JANE", "SYSOP"}, &output), 0);
  EXPECT_EQ(output, "");
  EXPECT_EQ(recordOf(base(), 12).substr(36, 22), fit("JANE SYSOP", 22));
}

// msgform takes the board lock for its posting, so that it never writes the
// message file while tarsier or tarsier-toss does; started by the holder
// of the lock itself (tarsier's return letter), it works under the
// holder's lock. Anyone else who finds the lock taken is refused.
TEST_F(MsgformTest, TheBoardLockAndItsHandOverToTheHoldersChild) {
  const std::vector<std::string> post = {MSGFORM_BINARY, "/LTR:LETTER.TXT", "/MSG:MAINM.DEF", "/TO:JANE", "SYSOP"};
  const std::string busy =
      "msgform: another run holds the board lock (TARSIER.LCK in the current directory); nothing was posted\n";
  std::string output;

  // Another process holds it (its own handle), and no one hands it over;
  // nor does naming a process that is not msgform's parent.
  {
    std::unique_ptr<File> other = posixFileSystem().open("TARSIER.LCK", OpenMode::kLockCreate);
    ASSERT_TRUE(other->tryLockExclusive());
    for (const std::string holder : {"", "1"}) {
      SCOPED_TRACE("TARSIER_LOCK_HOLDER=" + holder);
      setInheritedVariable(std::string(kLockHolderVariable), holder);
      EXPECT_EQ(runTool(post, &output), 4);
      EXPECT_EQ(output, busy);
      EXPECT_EQ(base(), original);
      if (holder.empty()) {
        EXPECT_EQ(run({post.begin() + 1, post.end()}), 4) << "in this process too";
        EXPECT_EQ(errors, busy);
      }
    }
    setInheritedVariable(std::string(kLockHolderVariable), "");
    other->close();
  }

  // This process holds it, as tarsier does when it starts msgform: the child
  // posts under it, and the lock stays with its holder.
  ASSERT_TRUE(takeBoardLock());
  EXPECT_EQ(runTool(post, &output), 0) << output;
  EXPECT_EQ(recordOf(base(), kSampleNextRecord).substr(36, 22), fit("JANE SYSOP", 22));
  EXPECT_TRUE(boardLockHeld());
  std::unique_ptr<File> probe = posixFileSystem().open("TARSIER.LCK", OpenMode::kLockCreate);
  EXPECT_FALSE(probe->tryLockExclusive()) << "the holder kept the lock";
  releaseBoardLock();
  EXPECT_TRUE(probe->tryLockExclusive()) << "the lock is free once its holder lets go";
  probe->close();
  EXPECT_EQ(std::getenv(std::string(kLockHolderVariable).c_str()), nullptr) << "the holder's name goes with the lock";

  // Free: msgform takes it for its posting and lets go.
  EXPECT_EQ(runTool(post, &output), 0) << output;
  EXPECT_EQ(run({post.begin() + 1, post.end()}), 0) << errors;
  EXPECT_FALSE(boardLockHeld());
}

}  // namespace
