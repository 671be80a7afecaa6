// The header scan: which messages are netmail to export, which are passed
// over, and which records end the message data.
#include "config/configuration.h"
#include "scan/header_scan.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "common/text.h"

#include "scan/message_base_fixture.h"
#include "support/faulty_file_system.h"

namespace {

using std::string_literals::operator""s;

constexpr char kActive = '\xE1';
constexpr char kKilled = '\xE2';

// A message of one text record (two records in all) by default.
BoardMessage message(const std::string& subject, char activeFlag = kActive, const std::string& time = "12:34:56") {
  BoardMessage m;
  m.subject = subject;
  m.activeFlag = activeFlag;
  m.time = time;
  return m;
}

BoardMessage withCount(BoardMessage m, const std::string& countText) {
  m.countText = countText;
  return m;
}

class HeaderScanTest : public MessageBaseFixture {
 protected:
  // The checkpoint step over a base of these messages (from record 3, each
  // of two records unless its count says otherwise, blank records after them).
  void openMessages(const std::vector<BoardMessage>& messages) {
    MessageBaseBuilder builder;
    for (const BoardMessage& m : messages) builder.add(m);
    openBase(builder);
  }
};

TEST_F(HeaderScanTest, ASubjectBeginningWithOneToNineIsNetmail) {
  const struct {
    std::string subject;
    bool netmail;
  } cases[] = {
      {"1:234/6", true}, {"2:280/1", true}, {"3", true},        {"4x", true},       {"5:1/1", true},
      {"6:1/1", true},   {"7:1/1", true},   {"8:1/1", true},    {"9:999/999", true}, {"0:234/6", false},
      {"A:234/6", false}, {"a", false},     {"*1:234/6", false}, {"Hello", false},   {"/1:2/3", false},
      {"\xB9:1/1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("subject [" + c.subject + "]");
    resetScanState();
    settings.msgBase = kBaseName;
    openMessages({message(c.subject), message("1:234/6")});
    findNextNetmail();
    ASSERT_FALSE(endOfMail());
    // A message that is not netmail is passed over to the netmail after it.
    EXPECT_EQ(messageHeader.number, c.netmail ? "1   " : "2   ");
    EXPECT_EQ(runState.currentRecord, c.netmail ? 3 : 5);
    EXPECT_EQ(runState.recordsLeft, 2);
    EXPECT_EQ(runState.nextHeaderRecord, c.netmail ? 5 : 7);
  }
}

// The board's R)eply keeps the subject replied to behind "(R)", cut at 25
// characters: a reply to a tossed netmail names the sender's address. Only a
// full address with nothing but its export mark and blanks after it makes
// the reply netmail to that address; every other reply stays local.
TEST_F(HeaderScanTest, AReplyToANetmailAddressIsNetmailToThatAddress) {
  const struct {
    std::string subject;
    std::string destination;  // empty: not netmail, passed over
  } cases[] = {
      {"(R)1:234/10*", "1:234/10"},
      {"(R)1:234/10", "1:234/10"},
      {"(R)2:280/1.7*", "2:280/1.7"},
      {"(R)1234:32767/32767.327*", "1234:32767/32767.327"},  // the "*" in column 24
      {"(R)32767:32767/32767.327*", "32767:32767/32767.327"},  // the "*" in the last column
      {"(R)2nd meeting", ""},
      {"(R)1:234", ""},
      {"(R)1:234/", ""},
      {"(R)1:234/10.", ""},
      {"(R)1:234/10 and more", ""},
      {"(R)1:234/10**", ""},
      {"(R)1:234/10@fidonet", ""},
      {"(R)0:234/10", ""},
      {"(R)1:32768/10", ""},
      {"(R) 1:234/10", ""},
      {"(r)1:234/10", ""},
      {"(R)", ""},
      {"R)1:234/10", ""},
      // Up to the last column, with nothing after it: the board may have cut it.
      {"(R)12345:32767/32767.3276", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("subject [" + c.subject + "]");
    resetScanState();
    settings.msgBase = kBaseName;
    openMessages({message(c.subject), message("1:234/6")});
    findNextNetmail();
    ASSERT_FALSE(endOfMail());
    const bool netmail = !c.destination.empty();
    EXPECT_EQ(messageHeader.number, netmail ? "1   " : "2   ");
    EXPECT_EQ(runState.currentRecord, netmail ? 3 : 5);
    // The destination address field: the reply's address, or the subject as stored.
    EXPECT_EQ(destinationField(), fitToWidth(netmail ? c.destination : "1:234/6", 25));
  }
}

// The first message of the base, followed by a netmail message at record 5:
// where the scan stops, and whether the run takes it for the end of the data.
TEST_F(HeaderScanTest, WhereTheScanStops) {
  const struct {
    const char* what;
    BoardMessage first;
    bool end;
    int currentRecord;  // on return
    std::string number;
  } cases[] = {
      {"unexported netmail", message("1:234/6"), false, 3, "1   "},
      {"netmail without seconds", message("1:234/6", kActive, "12:34   "), false, 3, "1   "},
      {"exported netmail is passed over", message("1:234/6", kActive, "12:34.56"), false, 5, "2   "},
      {"exported without seconds", message("1:234/6", kActive, "12:34.  "), false, 5, "2   "},
      {"killed netmail is passed over", message("1:234/6", kKilled), false, 5, "2   "},
      {"other flag is passed over", message("1:234/6", 'X'), false, 5, "2   "},
      // These end the message data; the scan has already moved past them.
      {"blank active flag", message("1:234/6", ' '), true, 5, "1   "},
      {"NUL active flag", message("1:234/6", '\0'), true, 5, "1   "},
      {"active with blank subject", message(""), true, 5, "1   "},
      {"active with NUL subject", message("\0:1/1"s), true, 5, "1   "},
      // Netmail that the run's end tests take for the end.
      {"time beginning with a blank", message("1:234/6", kActive, " 2:34:56"), true, 3, "1   "},
      {"record count 0", withCount(message("1:234/6"), "0"), true, 3, "1   "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    resetScanState();
    settings.msgBase = kBaseName;
    openMessages({c.first, message("1:234/6")});
    findNextNetmail();
    EXPECT_EQ(endOfMail(), c.end);
    EXPECT_EQ(runState.currentRecord, c.currentRecord);
    EXPECT_EQ(messageHeader.number, c.number);
  }
}

TEST_F(HeaderScanTest, TheEndOfTheFileEndsTheScan) {
  // No blank records after the last message: the scan reads past the end.
  MessageBaseBuilder builder;
  builder.add(message("1:234/6", kActive, "12:34.56")).lastRecord(1);
  openBase(builder);
  ASSERT_EQ(baseBytes().size(), 4u * 128);
  findNextNetmail();
  EXPECT_TRUE(endOfMail());
  EXPECT_EQ(runState.currentRecord, 5);
  EXPECT_EQ(runState.recordsLeft, 0);
  EXPECT_EQ(messageHeader.time, std::string(8, '\0'));
  EXPECT_EQ(messageHeader.activeFlag, "\0"s);
}

TEST_F(HeaderScanTest, ConsecutiveScansNeverReturnAMessageTwice) {
  openMessages({message("1:234/6"), message("2:280/1", kActive, "01:02.03"), message("3:1/1")});
  findNextNetmail();
  ASSERT_FALSE(endOfMail());
  EXPECT_EQ(messageHeader.number, "1   ");
  runState.currentRecord = runState.nextHeaderRecord;
  findNextNetmail();
  ASSERT_FALSE(endOfMail());
  EXPECT_EQ(messageHeader.number, "3   ");
  EXPECT_EQ(runState.currentRecord, 7);
  EXPECT_EQ(runState.nextHeaderRecord, 9);
  runState.currentRecord = runState.nextHeaderRecord;
  findNextNetmail();
  EXPECT_TRUE(endOfMail());
}

// A record count is added as a real number and the sum rounded, a half to
// the even neighbour: 3 + 2.5 is record 6 (3 + 2, record 5, is a text record).
TEST_F(HeaderScanTest, AFractionalCountIsAddedBeforeRounding) {
  BoardMessage exported = withCount(message("1:234/6", kActive, "12:34.56"), "2.5");
  exported.lines = {std::string(200, 'x')};  // two text records: 4 and 5
  openMessages({exported, message("1:234/6")});
  findNextNetmail();
  ASSERT_FALSE(endOfMail());
  EXPECT_EQ(runState.currentRecord, 6);
  EXPECT_EQ(messageHeader.number, "2   ");
}

// A count that would keep the scan in place or send it backwards is a
// header failure, never an endless scan: the scan may read no more than a
// few records before the injected read failure (57) would show a loop.
TEST_F(HeaderScanTest, ACountThatDoesNotMoveTheScanOnFails) {
  const struct {
    const char* what;
    BoardMessage first;
    int error;
  } cases[] = {
      {"exported netmail, count 0", withCount(message("1:234/6", kActive, "12:34.56"), "0"), 63},
      {"exported netmail, count 0.4", withCount(message("1:234/6", kActive, "12:34.56"), "0.4"), 63},
      {"exported netmail, count -2", withCount(message("1:234/6", kActive, "12:34.56"), "-2"), 63},
      {"killed, count 0", withCount(message("1:234/6", kKilled), "0"), 63},
      {"killed, count -3", withCount(message("Hello", kKilled), "-3"), 63},
      {"active non-netmail, count 0", withCount(message("Hello"), "0"), 63},
      {"active non-netmail, count blank", withCount(message("Hello"), "    "), 63},
      {"unexported netmail, count -2", withCount(message("1:234/6"), "-2"), 63},
      {"count beyond 16 bits", withCount(message("1:234/6", kActive, "12:34.56"), "1E5"), 6},
      {"count beyond 16 bits, unexported", withCount(message("1:234/6"), "33E3"), 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    resetScanState();
    settings.msgBase = kBaseName;
    openMessages({c.first, message("1:234/6")});
    FaultPlan readsFail;
    readsFail.failAt = 10;
    readsFail.platformError = EIO;
    readsFail.counts = [](FileOperation op) { return op == FileOperation::kRead; };
    FaultyFileSystem faulty(readsFail);
    ScopedFileSystem scoped(faulty);
    // The base is opened again through the faulty file system.
    fileSlots.config = fileSystem().open(kBaseName, OpenMode::kReadWriteCreate);
    EXPECT_EQ(failureOf([] { findNextNetmail(); }), c.error);
    fileSlots = {};
  }
}

TEST_F(HeaderScanTest, ARecordNumberBeyond32767Fails) {
  // An exported netmail at record 30000 whose count reaches past 32767.
  MessageBaseBuilder builder;
  builder.firstMessageRecordText(" 30000");
  std::string file = builder.bytes();
  file.resize(29999 * 128, ' ');
  file += MessageBaseBuilder::headerRecord(message("1:234/6", kActive, "12:34.56"), 3000);
  openBase(file);
  ASSERT_EQ(runState.currentRecord, 30000);
  EXPECT_EQ(failureOf([] { findNextNetmail(); }), 6);
}

TEST_F(HeaderScanTest, AStartRecordOfZeroFails) {
  openBase("");
  EXPECT_EQ(failureOf([] { findNextNetmail(); }), 63);
}

TEST_F(HeaderScanTest, TheHeaderFieldsAreTakenFromTheirColumns) {
  std::string record = "*" + fitToWidth("0042", 4) + fitToWidth("JOHN\0 CALLER"s, 31) +  // a NUL inside the name
                       fitToWidth("JANE SYSOP  x", 22) + "12:34:56" + "\x01" + "05-07-93" +
                       fitToWidth("1:234/6", 25) + fitToWidth("^READ^\x00\xFF\x01"s, 15) + "\xE1" + "2   " +
                       "\x00\x05"s + "\x01\x02\x03" + "\x04\x05\x00"s;
  ASSERT_EQ(record.size(), 128u);
  MessageBaseBuilder builder;
  builder.add(message("1:234/6"));
  std::string file = builder.bytes();
  file.replace(2 * 128, 128, record);
  openBase(file);
  readHeader(3);
  EXPECT_EQ(messageHeader.status, "*");
  EXPECT_EQ(messageHeader.number, "0042");
  EXPECT_EQ(messageHeader.fromName, "JOHN\0 CALLER"s);
  EXPECT_EQ(messageHeader.toName, "JANE SYSOP  x");
  EXPECT_EQ(messageHeader.time, "12:34:56");
  EXPECT_EQ(messageHeader.timeDateGap, "\x01");
  EXPECT_EQ(messageHeader.date, "05-07-93");
  EXPECT_EQ(messageHeader.subject, "1:234/6                  ");
  EXPECT_EQ(messageHeader.password, "^READ^\x00\xFF\x01      "s);
  EXPECT_EQ(messageHeader.activeFlag, "\xE1");
  EXPECT_EQ(messageHeader.recordCount, "2   ");
  EXPECT_EQ(messageHeader.readSecurity, "\x00\x05"s);
  EXPECT_EQ(messageHeader.firstReadDate, "\x01\x02\x03");
  EXPECT_EQ(messageHeader.firstReadTime, "\x04\x05\x00"s);
}

TEST_F(HeaderScanTest, TheSampleBoardHoldsNoNetmail) {
  std::string sample = sampleMessageBase();
  openBase(sample);
  findNextNetmail();
  EXPECT_TRUE(endOfMail());
  // The welcome message (9 records from record 3) is passed over; the blank
  // record after it ends the data.
  EXPECT_EQ(runState.currentRecord, 12);
  EXPECT_EQ(baseBytes(), sample);
}

}  // namespace
