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
  static const std::vector<std::string> lower = records('a');
  message.asRead = lower[record % 26];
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
                       " " + std::string(m.asRead.substr(0, 1)) + std::to_string(m.asRead.size()));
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
                              "M0 3 3058 303 3735928556 d128",
                              "M4294967295 5 5058 305 3735928554 f128",
                              "M0 7 7058 307 3735928552 h128",
                              "R",
                          }));
}

// An echomail's copy reads back with its area, link and number, and a
// netmail entry after it is a netmail's again.
TEST(ExportJournal, AnEchomailEntryReadsBackWithItsAreaLinkAndNumber) {
  ScratchBoard board;
  JournalMessage copy = messageEntry(0, 9);
  copy.asRead = {};
  copy.echoTag = "TARSIER.CHAT";
  copy.link = {2, 280, 65535, 0};
  copy.echoNumber = 9999;
  board.writeFile("TARSIER.JNL", journalEntry(5, packetEntry(0, true)) + journalEntry(5, copy) +
                                     journalEntry(5, messageEntry(0, 3)));
  auto file = posixFileSystem().open("TARSIER.JNL", OpenMode::kReadOnly);
  std::vector<std::string> seen;
  readJournal(
      *file, [](const JournalPacket&) {},
      [&seen](const JournalMessage& m) {
        seen.push_back(std::string(m.echoTag) + " " + addressText(m.link) + " " + std::to_string(m.echoNumber) + " " +
                       std::to_string(m.record) + " " + std::to_string(m.start) + " " + std::to_string(m.length) +
                       " " + std::to_string(m.asRead.size()));
      });
  EXPECT_EQ(seen, (std::vector<std::string>{"TARSIER.CHAT 2:280/65535 9999 9 9058 309 0", " 0:0/0 0 3 3058 303 128"}));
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

// An entry framed by hand: kind, body length, batch, body, CRC-32 of all before it.
std::string framed(char kind, uint32_t batch, const std::string& body) {
  auto u32 = [](uint32_t value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(value >> (8 * i));
    return bytes;
  };
  std::string entry = std::string(1, kind) + u32(static_cast<uint32_t>(body.size())) + u32(batch) + body;
  return entry + u32(checkOf(entry));
}

// A message entry is its placing and the header as read, nothing more; the
// two forms an earlier version wrote, which also carried the marked record
// with re-cased names (whole, or as the names), read as the same message:
// its header as read, the rest passed over.
TEST(ExportJournal, AMessageEntryAndAnEarlierVersionsFormsReadAsTheHeaderAsRead) {
  using std::string_literals::operator""s;
  const std::string asRead = " 42  " + fitToWidth("JOHN CALLER", 31) + fitToWidth("JANE SYSOP", 22) +
                             "12:34:56 05-07-93" + fitToWidth("1:234/6", 25) + fitToWidth("^READ^\x00\xFF"s, 15) +
                             "\xE1" "2   \x00\x01\x0C\x1B\x5A\x00\x1E\xFF"s;
  ASSERT_EQ(asRead.size(), 128u);
  std::string marked = asRead;
  marked.replace(5, 53, fitToWidth("John Caller", 31) + fitToWidth("Jane Sysop", 22));
  // packet 0, record 3, start 3058, length 303, check DEADBEECh
  const std::string placing = "\x00\x00\x00\x00\x03\x00\xF2\x0B\x00\x00\x00\x00\x00\x00\x2F\x01\x00\x00\xEC\xBE\xAD\xDE"s;
  JournalMessage message = messageEntry(0, 3);
  message.asRead = asRead;
  EXPECT_EQ(journalEntry(5, message), framed('H', 5, placing + asRead));
  const struct {
    const char* what;
    std::string entry;
  } cases[] = {
      {"this version's", journalEntry(5, message)},
      {"an earlier version's, whole", framed('M', 5, placing + asRead + marked)},
      {"an earlier version's, by the names", framed('N', 5, placing + asRead + "\x0B" "John Caller" "\x0A" "Jane Sysop")},
      {"an earlier version's, names of none", framed('N', 5, placing + asRead + "\x00\x00"s)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchBoard board;
    board.writeFile("TARSIER.JNL", c.entry + journalEntry(5, messageEntry(1, 4)));
    auto file = posixFileSystem().open("TARSIER.JNL", OpenMode::kReadOnly);
    std::vector<std::string> seen;
    readJournal(
        *file, [](const JournalPacket&) {},
        [&seen](const JournalMessage& m) {
          seen.push_back(std::to_string(m.packet) + " " + std::to_string(m.record) + " " + std::to_string(m.start) +
                         " " + std::to_string(m.length) + " " + std::to_string(m.check) + " " + std::string(m.asRead));
        });
    EXPECT_EQ(seen, (std::vector<std::string>{"0 3 3058 303 3735928556 " + asRead,
                                              "1 4 4058 304 3735928555 " + std::string(128, 'e')}));
  }
  // An earlier entry whose body is not of its form ends the journal, as damage does.
  for (const std::string& odd : {framed('M', 5, placing + asRead), framed('N', 5, placing + asRead + "\x05Jo"s),
                                 framed('N', 5, placing + asRead + "\x00\x00\x00"s)}) {
    ScratchBoard board;
    board.writeFile("TARSIER.JNL", odd + journalEntry(5, messageEntry(1, 4)));
    auto file = posixFileSystem().open("TARSIER.JNL", OpenMode::kReadOnly);
    int messages = 0;
    readJournal(*file, [](const JournalPacket&) {}, [&messages](const JournalMessage&) { ++messages; });
    EXPECT_EQ(messages, 0);
  }
}

TEST(ExportJournal, CheckIsTheCrc32OfTheBytes) {
  EXPECT_EQ(checkOf(""), 0u);
  EXPECT_EQ(checkOf("123456789"), 0xCBF43926u);  // the CRC-32 check value
}

}  // namespace
