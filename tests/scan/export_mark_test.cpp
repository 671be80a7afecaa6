// The export mark: "." in the time field and "*" after the subject, and
// nothing else of the record changed, whatever the run made of the header
// for the packet (the names re-cased).
#include "msgbase/export_mark.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "scan/header_scan.h"
#include "scan/message_base_fixture.h"
#include "scan/message_text.h"

namespace {

using std::string_literals::operator""s;

// A header as the board writes it, with bytes in the columns the system does
// not interpret that a rebuild from defaults would lose.
std::string headerBytes(const std::string& time, const std::string& subject, const std::string& countText = "2") {
  return " " + fitToWidth("42", 4) + fitToWidth("JOHN CALLER", 31) + fitToWidth("JANE SYSOP", 22) + time + "\x07" +
         "05-07-93" + fitToWidth(subject, 25) + fitToWidth("^READ^\x00\xFF"s, 15) + "\xE1" + fitToWidth(countText, 4) +
         "\x00\x01"s + "\x0C\x1B\x5A" + "\x00\x1E\xFF"s;
}

class ExportMarkTest : public MessageBaseFixture {
 protected:
  // A base with this header at record 3, one text record and a second
  // message after it; the header read as the scan reads it.
  void openWithHeader(const std::string& header) {
    ASSERT_EQ(header.size(), 128u);
    MessageBaseBuilder builder;
    builder.add(BoardMessage{}).add(BoardMessage{});
    original = builder.bytes();
    original.replace(2 * 128, 128, header);
    openBase(original);
    readHeader(3);
    runState.headerRecord = 3;
    runState.nextHeaderRecord = 5;
  }
  // The original file with record n replaced.
  std::string originalWith(int n, const std::string& record) const {
    std::string file = original;
    file.replace(static_cast<size_t>(n - 1) * 128, 128, record);
    return file;
  }
  std::string original;
};

// The whole path as the run takes it: scan, text, names re-cased, mark.
TEST_F(ExportMarkTest, ExactlyTheMarkChanges) {
  openWithHeader(headerBytes("12:34:56", "1:234/6"));
  runState.currentRecord = 3;
  findNextNetmail();
  ASSERT_FALSE(endOfMail());
  readMessageText();
  ASSERT_EQ(runState.currentRecord, 4);
  messageHeader.fromName = "John Caller";
  messageHeader.toName = "Jane Sysop";
  writeCurrentExportMark();
  std::string marked =
      " 42  JOHN CALLER                    JANE SYSOP            12:34.56\x07" "05-07-931:234/6*                 "
      "^READ^\x00\xFF       \xE1" "2   \x00\x01\x0C\x1B\x5A\x00\x1E\xFF"s;
  ASSERT_EQ(marked.size(), 128u);
  EXPECT_EQ(baseBytes(), originalWith(3, marked));
}

TEST_F(ExportMarkTest, TheTimeAndSubjectMarks) {
  const struct {
    std::string time, subject;
    std::string markedTime, markedSubject;
  } cases[] = {
      {"12:34:56", "1:234/6", "12:34.56", "1:234/6*"},
      {"12:34   ", "1:234/6", "12:34.  ", "1:234/6*"},
      {"12:34.56", "1:234/6", "12:34.56", "1:234/6*"},
      {"123456\0\0"s, "2:280/1 via hub", "12345.\0\0"s, "2:280/1 via hub*"},
      {"12:34:56", "1:234/5678.9012345678901", "12:34.56", "1:234/5678.9012345678901*"},
      {"12:34:56", "1:234/5678.90123456789012", "12:34.56", "1:234/5678.90123456789012"},  // full: "*" cut off
      {"12:34:56", "1:2/3\0"s, "12:34.56", "1:2/3\0*"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("time [" + c.time + "] subject [" + c.subject + "]");
    openWithHeader(headerBytes(c.time, c.subject));
    writeCurrentExportMark();
    std::string expected = headerBytes(c.markedTime, c.markedSubject);
    EXPECT_EQ(baseBytes(), originalWith(3, expected));
    fileSlots = {};
  }
}

// Whatever the run made of the header for the packet, the board keeps its
// own bytes: the board shows a private message to its writer by comparing
// his name, in upper case, with the names as it wrote them.
TEST_F(ExportMarkTest, FieldsTheRunChangedStayAsTheBoardWroteThem) {
  std::string header = headerBytes("12:34:56", "1:234/6");
  header.replace(5, 31, fitToWidth("JOHN\0CALLER\0"s, 31));
  const struct {
    const char* what;
    std::string MessageHeader::*member;
    std::string value;
  } cases[] = {
      {"nothing", nullptr, ""},
      {"the writer re-cased", &MessageHeader::fromName, "John\0caller\0"s},
      {"a name longer than its field", &MessageHeader::fromName, "Jane Q. Sysop-Operator-With-A-Long-Name"},
      {"a name emptied", &MessageHeader::toName, ""},
      {"the subject", &MessageHeader::subject, "2:280/1"},
      {"the time, already marked", &MessageHeader::time, "12:34.56"},
      {"the date, cut short", &MessageHeader::date, "05-07"},
  };
  std::string expected = header;
  expected[63] = '.';
  expected[82] = '*';
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    openWithHeader(header);
    if (c.member) messageHeader.*c.member = c.value;
    writeCurrentExportMark();
    EXPECT_EQ(baseBytes(), originalWith(3, expected));
    fileSlots = {};
  }
}

// The header the scan found is rewritten, whatever its count says.
TEST_F(ExportMarkTest, TheRecordWrittenIsTheScannedHeader) {
  openWithHeader(headerBytes("12:34:56", "1:234/6", "3"));
  original = originalWith(8, headerAsRead);
  openBase(original);
  runState.currentRecord = 9;
  runState.headerRecord = 8;
  runState.nextHeaderRecord = 10;
  writeCurrentExportMark();
  EXPECT_EQ(baseBytes(), originalWith(8, headerBytes("12:34.56", "1:234/6*", "3")));
}

// The board changes the header between the scan and the mark: its bytes
// win, and only the mark goes into them; a record that is no longer this
// message's header, or is marked already, is left as it is.
TEST_F(ExportMarkTest, AHeaderTheBoardChangedGetsOnlyTheMark) {
  const std::string read = headerBytes("12:34:56", "1:234/6");
  auto changed = [&read](size_t column, const std::string& bytes) {
    std::string record = read;
    record.replace(column, bytes.size(), bytes);
    return record;
  };
  const std::string killed = changed(115, "\xE2");
  const std::string edited = changed(5, fitToWidth("The Sysop Edited", 31));
  const std::string fullSubject = changed(75, "1:234/6 a subject of 25ch");
  const struct {
    const char* what;
    std::string onDisk, expected;
  } cases[] = {
      {"killed by a caller", killed, changed(115, "\xE2").replace(63, 1, ".").replace(82, 1, "*")},
      {"names edited", edited, changed(5, fitToWidth("The Sysop Edited", 31)).replace(63, 1, ".").replace(82, 1, "*")},
      {"subject filled", fullSubject, changed(75, "1:234/6 a subject of 25ch").replace(63, 1, ".")},
      {"marked already", changed(63, "."), changed(63, ".")},
      {"another message's header", changed(1, "43  "), changed(1, "43  ")},
      {"a text record now", std::string(128, 'T'), std::string(128, 'T')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    openWithHeader(read);
    messageHeader.fromName = "John Caller";
    openBase(originalWith(3, c.onDisk));
    writeCurrentExportMark();
    EXPECT_EQ(recordOf(baseBytes(), 3), c.expected);
    fileSlots = {};
  }
}

TEST_F(ExportMarkTest, ARecordNumberBelowOneFailsAndWritesNothing) {
  openWithHeader(headerBytes("12:34:56", "1:234/6", "3"));
  runState.headerRecord = 0;
  EXPECT_EQ(failureOf([] { writeCurrentExportMark(); }), 63);
  EXPECT_EQ(baseBytes(), original);
}

}  // namespace
