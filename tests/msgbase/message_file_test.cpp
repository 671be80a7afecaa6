// The message file as an object: its records read and written through the
// file itself, the append in its safe order, two files open at once.
#include "msgbase/message_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/file_system.h"
#include "common/text.h"
#include "msgbase/record_layout.h"
#include "support/board.h"
#include "support/checks.h"
#include "support/faulty_file_system.h"

namespace {

constexpr const char* kMain = "MAINM.DEF";
constexpr const char* kConference = "NAMEM.DEF";

NewMessage letter(const std::string& toName, const std::vector<std::string>& lines = {"Hello."}) {
  NewMessage message;
  message.fromName = "Sam Sender";
  message.toName = toName;
  message.subject = "About the meeting";
  message.textLines = lines;
  message.when = {"10:11:12", "01-02-93"};
  return message;
}

// A plan that fails nothing and traces every operation on the main file.
FaultPlan tracing() {
  FaultPlan plan;
  plan.pathContains = kMain;
  return plan;
}

class MessageFileTest : public ::testing::Test {
 protected:
  ~MessageFileTest() override { setFileSystem(nullptr); }

  std::unique_ptr<MessageFile> openWith(const std::string& name, const MessageBaseBuilder& builder) {
    board.writeFile(name, builder.bytes());
    return MessageFile::open(name);
  }
  std::unique_ptr<MessageFile> openWith(const std::string& name, const std::string& bytes) {
    board.writeFile(name, bytes);
    return MessageFile::open(name);
  }
  // Another program's write into the file, beside the MessageFile's handle.
  void writeBeside(const std::string& name, int64_t offset, const std::string& bytes) {
    std::fstream other(board.path() + "/" + name, std::ios::in | std::ios::out | std::ios::binary);
    other.seekp(offset);
    other << bytes;
  }

  ScratchBoard board;
};

TEST_F(MessageFileTest, RecordsPastTheEndOfTheFileReadAsNuls) {
  std::string file(200, 'x');
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>('A' + i % 26);
  auto base = openWith(kMain, file);
  EXPECT_EQ(base->readRecord(1), file.substr(0, 128));
  EXPECT_EQ(base->readRecord(2), file.substr(128) + std::string(56, '\0'));
  EXPECT_EQ(base->readRecord(32767), std::string(128, '\0'));
  EXPECT_EQ(base->readWholeRecord(1), file.substr(0, 128));
  EXPECT_FALSE(base->readWholeRecord(2)) << "the file ends inside record 2";
  EXPECT_EQ(board.readFile(kMain), file);
}

TEST_F(MessageFileTest, RecordNumbersBelowOneFailWithBadRecordNumber) {
  auto base = openWith(kMain, MessageBaseBuilder());
  std::string before = board.readFile(kMain);
  std::string scratch;
  for (int n : {0, -1, -32768}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(failureOf([&] { base->readRecord(n); }), 63);
    EXPECT_EQ(failureOf([&] { base->readRecords(n, 2, scratch); }), 63);
    EXPECT_EQ(failureOf([&] { base->writeRecord(n, std::string(128, 'w')); }), 63);
  }
  EXPECT_EQ(board.readFile(kMain), before);
}

TEST_F(MessageFileTest, WriteRecordPutsAll128BytesAtTheRecordsPlace) {
  std::string file = std::string(128, 'c') + std::string(128, ' ') + std::string(128, ' ');
  auto base = openWith(kMain, file);
  std::string record(128, 'w');
  record[0] = '\0';
  base->writeRecord(2, record);
  file.replace(128, 128, record);
  EXPECT_EQ(board.readFile(kMain), file);
  // Past the end the file grows; the gap reads as NULs.
  base->writeRecord(5, record);
  EXPECT_EQ(board.readFile(kMain), file + std::string(128, '\0') + record);
}

// Other programs write the message file while it is open, so every read and
// write goes to the file itself, and a write through the object drops what
// it read ahead.
TEST_F(MessageFileTest, RecordsAreReadAndWrittenStraightThroughTheFile) {
  auto base = openWith(kMain, std::string(128, 'c') + std::string(256, ' '));
  EXPECT_EQ(base->readRecord(3), std::string(128, ' '));
  EXPECT_EQ(base->recordAhead(3), std::string(128, ' '));
  writeBeside(kMain, 256, std::string(128, 'B'));
  EXPECT_EQ(base->readRecord(3), std::string(128, 'B'));
  EXPECT_EQ(base->recordAhead(3), std::string(128, ' ')) << "read ahead before the other program wrote";
  base->writeRecord(2, std::string(128, 'C'));
  EXPECT_EQ(recordOf(board.readFile(kMain), 2), std::string(128, 'C'));
  EXPECT_EQ(base->recordAhead(3), std::string(128, 'B')) << "the write dropped the piece read ahead";
}

// The records first, synced, and only then the checkpoint, synced: a crash
// between the two leaves an unlisted message, never a listed one of blank
// records.
TEST_F(MessageFileTest, AnAppendWritesTheRecordsBeforeTheCheckpointAndSyncsEach) {
  board.writeFile(kMain, MessageBaseBuilder().add(BoardMessage{}).bytes());
  FaultyFileSystem traced(tracing());
  ScopedFileSystem scope(traced);
  auto base = MessageFile::open(kMain);
  PostedMessage posted = base->append(letter("Jane Sysop"));

  std::vector<std::string> order;
  for (const TracedOperation& operation : traced.trace())
    if (operation.operation == FileOperation::kWrite || operation.operation == FileOperation::kSync)
      order.push_back(std::string(operationName(operation.operation)) + " " + std::to_string(operation.bytes));
  std::string records = std::to_string(posted.recordCount * 128);
  EXPECT_EQ(order, (std::vector<std::string>{"write " + records, "sync 0", "write 128", "sync 0"}));
}

TEST_F(MessageFileTest, AFailedRecordWriteLeavesTheCheckpointAsItWas) {
  board.writeFile(kMain, MessageBaseBuilder().add(BoardMessage{}).bytes());
  std::string before = board.readFile(kMain);
  for (FileOperation failing : {FileOperation::kWrite, FileOperation::kSync}) {
    SCOPED_TRACE(operationName(failing));
    FaultyFileSystem faulty(FaultPlan{.failAt = 1,
                                      .platformError = ENOSPC,
                                      .pathContains = kMain,
                                      .counts = [failing](FileOperation seen) { return seen == failing; }});
    ScopedFileSystem scope(faulty);
    auto base = MessageFile::open(kMain);
    EXPECT_EQ(failureOf([&] { base->append(letter("Jane Sysop")); }), 61);
    EXPECT_EQ(recordOf(board.readFile(kMain), 1), recordOf(before, 1));
  }
}

// Left to the caller, an append syncs nothing; the caller's one sync puts
// several appends on disk.
TEST_F(MessageFileTest, AnAppendCanLeaveTheSyncToItsCaller) {
  board.writeFile(kMain, MessageBaseBuilder().add(BoardMessage{}).bytes());
  FaultyFileSystem traced(tracing());
  ScopedFileSystem scope(traced);
  auto base = MessageFile::open(kMain);
  Appending unsynced;
  unsynced.sync = AppendSync::kLeftToCaller;
  PostedMessage first = base->append(letter("Jane Sysop"), unsynced);
  PostedMessage second = base->append(letter("Jim Sysop"), unsynced);
  EXPECT_EQ(traced.countedOf(FileOperation::kSync), 0);
  base->sync();
  EXPECT_EQ(traced.countedOf(FileOperation::kSync), 1);
  EXPECT_EQ(second.number, first.number + 1);
  EXPECT_EQ(second.firstRecord, first.firstRecord + first.recordCount);
  std::string checkpoint = recordOf(board.readFile(kMain), 1);
  EXPECT_EQ(trimTrailingBlanks(CheckpointLayout::kNextAvailableRecord.in(checkpoint)),
            " " + std::to_string(second.firstRecord + second.recordCount));
}

// Several messages planned at once go in as one append each would put them,
// with one write of all their records and one of the checkpoint, as far as
// the file takes them: the first it refuses ends the plan, with why.
TEST_F(MessageFileTest, SeveralMessagesGoInWithOneWriteOfTheirRecordsUpToTheFirstThatDoesNotFit) {
  const std::vector<NewMessage> letters = {letter("Jane Sysop"), letter("Jim Sysop", {"Two", "lines."}),
                                           letter("Joe Sysop")};
  struct Case {
    const char* what;
    MessageBaseBuilder base;
    size_t planned;
    const char* refusal;  // empty: none
  };
  const Case cases[] = {
      {"room for all", MessageBaseBuilder().add(BoardMessage{}), 3, ""},
      // The welcome message takes records 2 and 3, each letter two more.
      {"the last record after two", MessageBaseBuilder().add(BoardMessage{}).lastRecord(9), 2,
       "does not fit below the last record (9)"},
      {"none below the last record", MessageBaseBuilder().add(BoardMessage{}).lastRecord(5), 0,
       "does not fit below the last record (5)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    board.writeFile(kMain, c.base.bytes());
    std::string before = board.readFile(kMain);
    FaultyFileSystem traced(tracing());
    ScopedFileSystem scope(traced);
    auto base = MessageFile::open(kMain);
    Appending appending;
    appending.sync = AppendSync::kLeftToCaller;
    PlannedAppend plan = base->planAppend(letters, appending);
    ASSERT_EQ(plan.posted.size(), c.planned);
    EXPECT_EQ(plan.full.has_value(), *c.refusal != '\0');
    if (plan.full) {
      EXPECT_NE(std::string(plan.full->what()).find(c.refusal), std::string::npos) << plan.full->what();
    }
    EXPECT_EQ(board.readFile(kMain), before) << "planning writes nothing";

    base->writePlanned(plan, appending);
    std::string after = board.readFile(kMain);
    std::string expected;
    for (size_t i = 0; i < c.planned; ++i) {
      EXPECT_EQ(plan.posted[i].number, static_cast<int>(i) + 2);
      expected += messageRecords(letters[i], plan.posted[i].number);
    }
    EXPECT_EQ(plan.records, expected);
    if (c.planned == 0) {
      EXPECT_EQ(after, before);
      continue;
    }
    const PostedMessage& last = plan.posted.back();
    EXPECT_EQ(after.substr(static_cast<size_t>(plan.posted.front().firstRecord - 1) * 128, expected.size()), expected);
    std::string checkpoint = recordOf(after, 1);
    EXPECT_EQ(trimTrailingBlanks(CheckpointLayout::kHighestMessageNumber.in(checkpoint)), " " + std::to_string(last.number));
    EXPECT_EQ(trimTrailingBlanks(CheckpointLayout::kNextAvailableRecord.in(checkpoint)),
              " " + std::to_string(last.firstRecord + last.recordCount));
    std::vector<std::string> writes;
    for (const TracedOperation& operation : traced.trace())
      if (operation.operation == FileOperation::kWrite || operation.operation == FileOperation::kSync)
        writes.push_back(std::string(operationName(operation.operation)) + " " + std::to_string(operation.bytes));
    EXPECT_EQ(writes, (std::vector<std::string>{"write " + std::to_string(expected.size()), "write 128"}));
  }
}

// The checkpoint is read again just before it is written: what the board
// wrote into its other columns meanwhile stays.
TEST_F(MessageFileTest, TheCheckpointsColumnsTheBoardChangedMeanwhileStay) {
  auto base = openWith(kMain, MessageBaseBuilder().add(BoardMessage{}).nodeCount(" 1"));
  Appending appending;
  appending.beforeWriting = [this](const PostedMessage&, std::string_view) {
    writeBeside(kMain, static_cast<int64_t>(CheckpointLayout::kMaximumMessages.offset), "    321");
    writeBeside(kMain, static_cast<int64_t>(CheckpointLayout::kNodeCount.offset), " 3");
  };
  PostedMessage posted = base->append(letter("Jane Sysop"), appending);
  std::string checkpoint = recordOf(board.readFile(kMain), 1);
  EXPECT_EQ(CheckpointLayout::kMaximumMessages.in(checkpoint), "    321");
  EXPECT_EQ(CheckpointLayout::kNodeCount.in(checkpoint), " 3");
  EXPECT_EQ(trimTrailingBlanks(CheckpointLayout::kHighestMessageNumber.in(checkpoint)),
            " " + std::to_string(posted.number));
}

// Two message files at once, each with its own checkpoint, its own numbers
// and its own piece read ahead.
TEST_F(MessageFileTest, TwoMessageFilesOpenAtOnceKeepApart) {
  auto main = openWith(kMain, MessageBaseBuilder().add(BoardMessage{}).add(BoardMessage{}));
  auto conference = openWith(kConference, MessageBaseBuilder().lastRecord(32));
  std::string conferenceBefore = board.readFile(kConference);
  std::string mainAhead(main->recordAhead(3));
  PostedMessage inConference = conference->append(letter("Jane Sysop", {"For the conference."}));
  EXPECT_NE(recordOf(board.readFile(kConference), 1), recordOf(conferenceBefore, 1));
  EXPECT_EQ(main->recordAhead(3), mainAhead) << "the other file's write left this one's piece read ahead";
  PostedMessage inMain = main->append(letter("Jim Sysop"));
  EXPECT_EQ(inConference.number, 1);
  EXPECT_EQ(inMain.number, 3);
  EXPECT_EQ(main->countActiveMessages(), 3);
  EXPECT_EQ(conference->countActiveMessages(), 1);
  EXPECT_EQ(HeaderLayout::kToName.in(conference->readRecord(inConference.firstRecord)),
            fitToWidth("JANE SYSOP", HeaderLayout::kToName.width));
  EXPECT_EQ(HeaderLayout::kToName.in(main->readRecord(inMain.firstRecord)),
            fitToWidth("JIM SYSOP", HeaderLayout::kToName.width));
}

}  // namespace
