// The export journal's entries: written, read back, and read from a file
// that a stopped run left cut short, damaged or holding an earlier batch.
#include "packet/export_journal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/file_system.h"
#include "common/text.h"
#include "support/board.h"

namespace {

JournalPacket packetEntry(uint32_t number, bool isNew) {
  JournalPacket packet;
  packet.number = number;
  packet.isNew = isNew;
  packet.identity = {0x0102030405060708u, 0x1112131415161718u};
  packet.base = isNew ? 0 : 4086;
  packet.terminator = std::string("\x00\x1A", 2);
  packet.path = "OUT/00EA000" + std::to_string(number) + ".OUT";
  packet.temporary = isNew ? packet.path + ".tarsier-new" : "";
  return packet;
}

std::vector<std::string> records(char first) {
  std::vector<std::string> out;
  for (char letter = first; letter < first + 26; ++letter) out.emplace_back(128, letter);
  return out;
}

JournalMessage messageEntry(uint32_t packet, int16_t record) {
  JournalMessage message;
  message.packet = packet;
  message.record = record;
  message.start = 58 + 1000u * static_cast<uint64_t>(record);
  message.length = 300 + static_cast<uint32_t>(record);
  message.check = 0xDEADBEEFu ^ static_cast<uint32_t>(record);
  // Views of records that outlive every entry: 128 times one letter each.
  static const std::vector<std::string> lower = records('a'), upper = records('A');
  message.asRead = lower[record % 26];
  message.marked = upper[record % 26];
  return message;
}

// What reading gives, one line per entry.
std::vector<std::string> readBack(const std::string& bytes) {
  ScratchBoard board;
  board.writeFile("TARSIER.JNL", bytes);
  auto file = posixFileSystem().open("TARSIER.JNL", OpenMode::kReadOnly);
  std::vector<std::string> seen;
  readJournal(
      *file,
      [&seen](const JournalPacket& p) {
        seen.push_back("P" + std::to_string(p.number) + (p.isNew ? " new " : " ") + p.path + " " + p.temporary + " " +
                       std::to_string(p.base) + " " + std::to_string(p.identity.inode) + " " +
                       std::to_string(p.terminator.size()));
      },
      [&seen](const JournalMessage& m) {
        seen.push_back("M" + std::to_string(m.packet) + " " + std::to_string(m.record) + " " +
                       std::to_string(m.start) + " " + std::to_string(m.length) + " " + std::to_string(m.check) +
                       " " + std::string(m.asRead.substr(0, 1)) + std::string(m.marked.substr(0, 1)));
      },
      [&seen] { seen.push_back("R"); });
  return seen;
}

// A batch of two packets, three messages (one skipped, without a packet) and
// the renaming entry, as bytes and as read back.
struct Written {
  std::vector<std::string> entries;  // each entry's bytes
  std::string bytes;
  std::vector<std::string> read;
};

Written aBatch(uint32_t batch, int messages) {
  Written written;
  written.entries.push_back(journalEntry(batch, packetEntry(0, true)));
  written.entries.push_back(journalEntry(batch, packetEntry(1, false)));
  for (int i = 0; i < messages; ++i)
    written.entries.push_back(journalEntry(batch, messageEntry(i == 1 ? JournalLayout::kNoPacket : i % 2, 3 + 2 * i)));
  written.entries.push_back(renamedEntry(batch));
  for (const std::string& entry : written.entries) written.bytes += entry;
  written.read = readBack(written.bytes);
  return written;
}

TEST(ExportJournal, EveryFieldReadsBackAsWritten) {
  Written written = aBatch(7, 3);
  EXPECT_EQ(written.read, (std::vector<std::string>{
                              "P0 new OUT/00EA0000.OUT OUT/00EA0000.OUT.tarsier-new 0 1230066625199609624 2",
                              "P1 OUT/00EA0001.OUT  4086 1230066625199609624 2",
                              "M0 3 3058 303 3735928556 dD",
                              "M4294967295 5 5058 305 3735928554 fF",
                              "M0 7 7058 307 3735928552 hH",
                              "R",
                          }));
}

// A run stopped while it wrote the journal: the file cut at every length
// gives the whole entries before the cut, never a part of one.
TEST(ExportJournal, AJournalCutAnywhereGivesItsWholeEntries) {
  Written written = aBatch(7, 3);
  size_t whole = 0, end = 0;
  for (size_t length = 0; length <= written.bytes.size(); ++length) {
    while (whole < written.entries.size() && end + written.entries[whole].size() <= length) end += written.entries[whole++].size();
    std::vector<std::string> expected(written.read.begin(), written.read.begin() + static_cast<long>(whole));
    ASSERT_EQ(readBack(written.bytes.substr(0, length)), expected) << "cut at " << length;
  }
}

TEST(ExportJournal, ReadingStopsAtDamageAnotherBatchOrAFinishedBatch) {
  Written first = aBatch(7, 6);
  Written second = aBatch(8, 1);
  // A later, shorter batch over an earlier one: the earlier one's rest is not read.
  EXPECT_EQ(readBack(second.bytes + first.bytes.substr(second.bytes.size())), second.read);
  // A finished batch: a zero over the first byte.
  EXPECT_TRUE(readBack(std::string(1, '\0') + first.bytes.substr(1)).empty());
  // A byte changed in the third entry: the two before it are read.
  std::string damaged = first.bytes;
  damaged[first.entries[0].size() + first.entries[1].size() + 20] ^= 0x40;
  EXPECT_EQ(readBack(damaged), std::vector<std::string>(first.read.begin(), first.read.begin() + 2));
  // A length field past any entry's: nothing is read from there on.
  std::string huge = first.bytes;
  huge[first.entries[0].size() + 3] = '\x7F';
  EXPECT_EQ(readBack(huge), std::vector<std::string>(first.read.begin(), first.read.begin() + 1));
}

// A journal longer than the pieces it is read in: entries that straddle a
// piece's end are read whole.
TEST(ExportJournal, ALongJournalIsReadWhole) {
  std::string bytes;
  const int kMessages = 1500;  // about 420 KB, several pieces
  for (int i = 0; i < kMessages; ++i) bytes += journalEntry(9, messageEntry(0, static_cast<int16_t>(i)));
  EXPECT_EQ(readBack(bytes).size(), static_cast<size_t>(kMessages));
}

// A message's marked record reads back byte for byte in either form: the
// short one, given by the names (the record as read with the names put in,
// cut to their fields, and the export mark), or whole.
TEST(ExportJournal, AMarkedRecordReadsBackAsWrittenInEitherForm) {
  using std::string_literals::operator""s;
  auto header = [](const std::string& from, const std::string& to, const std::string& time,
                   const std::string& subject, const std::string& date = "05-07-93") {
    std::string record = " " + fitToWidth("42", 4) + fitToWidth(from, 31) + fitToWidth(to, 22) + time + " " + date +
                         fitToWidth(subject, 25) + fitToWidth("^READ^\x00\xFF"s, 15) + "\xE1" + "2   " +
                         "\x00\x01\x0C\x1B\x5A\x00\x1E\xFF"s;
    EXPECT_EQ(record.size(), 128u);
    return record;
  };
  const std::string asRead = header("JOHN CALLER", "JANE SYSOP", "12:34:56", "1:234/6");
  const std::string longName(40, 'x');
  const struct {
    const char* what;
    bool byNames;
    std::string fromName, toName, marked;
  } cases[] = {
      {"names re-cased", true, "John Caller", "Jane Sysop", header("John Caller", "Jane Sysop", "12:34.56", "1:234/6*")},
      {"names longer than their fields", true, longName, longName, header(longName, longName, "12:34.56", "1:234/6*")},
      {"a name with a NUL and none", true, "Jo\0hn"s, "", header("Jo\0hn"s, "", "12:34.56", "1:234/6*")},
      {"whole", false, "", "", header("John Caller", "Jane Sysop", "12:34.56", "1:234/6*", "05-08-93")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    JournalMessage message = messageEntry(0, 3);
    message.asRead = asRead;
    if (!c.byNames) message.marked = c.marked;
    message.byNames = c.byNames;
    message.fromName = c.fromName;
    message.toName = c.toName;
    std::string entry = journalEntry(5, message);
    EXPECT_EQ(entry[0], c.byNames ? 'N' : 'M');
    ScratchBoard board;
    board.writeFile("TARSIER.JNL", entry + journalEntry(5, messageEntry(1, 4)));
    auto file = posixFileSystem().open("TARSIER.JNL", OpenMode::kReadOnly);
    std::vector<std::string> seen;
    readJournal(
        *file, [](const JournalPacket&) {},
        [&seen](const JournalMessage& m) {
          seen.push_back(std::to_string(m.record) + " " + std::to_string(m.start) + " " + std::string(m.asRead) +
                         std::string(m.marked));
        });
    EXPECT_EQ(seen, (std::vector<std::string>{"3 3058 " + asRead + c.marked,
                                              "4 4058 " + std::string(128, 'e') + std::string(128, 'E')}));
  }
}

TEST(ExportJournal, CheckIsTheCrc32OfTheBytes) {
  EXPECT_EQ(checkOf(""), 0u);
  EXPECT_EQ(checkOf("123456789"), 0xCBF43926u);  // the CRC-32 check value
}

}  // namespace
