// The toss journal's entries: their bytes as the grammar lays them out, and
// what a reader takes of a journal cut short, damaged, ended or followed by
// another batch's entries.
#include "toss/toss_journal.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/bytes.h"
#include "common/file_system.h"
#include "packet/export_journal.h"
#include "support/board.h"

namespace {

constexpr uint32_t kBatch = 0x01020304;

JournaledPosting posting(int number, std::string_view line, std::string_view messageFile = {}) {
  return {number, 3 * number, 3, 0xA1B2C3D4u, line, messageFile};
}

struct Read {
  bool found = false;
  uint64_t historyLength = 0;
  std::vector<int> numbers;
  std::vector<std::string> lines;
  std::vector<std::string> files;
};

Read readJournalFile(const ScratchBoard& board, const std::string& bytes) {
  board.writeFile(std::string(kTossJournalName), bytes);
  std::unique_ptr<File> file = fileSystem().open(std::string(kTossJournalName), OpenMode::kReadOnly);
  Read read;
  read.found = readTossJournal(*file, read.historyLength, [&](const JournaledPosting& p) {
    read.numbers.push_back(p.number);
    read.lines.emplace_back(p.line);
    read.files.emplace_back(p.messageFile);
    EXPECT_EQ(p.record, 3 * p.number);
    EXPECT_EQ(p.count, 3);
    EXPECT_EQ(p.textCheck, 0xA1B2C3D4u);
  });
  file->close();
  return read;
}

TEST(TossJournal, EntriesAreLaidOutAsTheGrammarSays) {
  std::string start = tossJournalStart(kBatch, 0x0102030405060708ULL);
  std::string expected = std::string("S") + std::string("\x08\x00\x00\x00", 4) + "\x04\x03\x02\x01" +
                         "\x08\x07\x06\x05\x04\x03\x02\x01";
  putU32le(expected, checkOf(expected));
  EXPECT_EQ(start, expected);

  std::string posted = tossJournalPosting(kBatch, posting(7, "+\tline\n"));
  std::string body = std::string("\x07\x00\x15\x00\x03\x00", 6) + "\xD4\xC3\xB2\xA1" + "+\tline\n";
  std::string framed = std::string("T") + static_cast<char>(body.size()) + std::string(3, '\0') + "\x04\x03\x02\x01" + body;
  putU32le(framed, checkOf(framed));
  EXPECT_EQ(posted, framed);

  // A conference's posting names its message file before the line.
  std::string inConference = tossJournalPosting(kBatch, posting(7, "+\tline\n", "ECHOM.DEF"));
  body = std::string("\x07\x00\x15\x00\x03\x00", 6) + "\xD4\xC3\xB2\xA1" + "\x09" "ECHOM.DEF" + "+\tline\n";
  framed = std::string("C") + static_cast<char>(body.size()) + std::string(3, '\0') + "\x04\x03\x02\x01" + body;
  putU32le(framed, checkOf(framed));
  EXPECT_EQ(inConference, framed);

  // Its copies' place in the forwarding queue follows it.
  std::string forwarded = tossJournalForwarding(kBatch, {0x0102030405060708ULL, 0x1112131415161718ULL});
  framed = std::string("F") + std::string("\x10\x00\x00\x00", 4) + "\x04\x03\x02\x01" +
           "\x08\x07\x06\x05\x04\x03\x02\x01" + "\x18\x17\x16\x15\x14\x13\x12\x11";
  putU32le(framed, checkOf(framed));
  EXPECT_EQ(forwarded, framed);
}

// The forwarded entries come in their place between the postings.
TEST(TossJournal, EachEchomailsForwardedEntryIsReadAfterItsPosting) {
  ScratchBoard board;
  std::string whole = tossJournalStart(kBatch, 7) + tossJournalPosting(kBatch, posting(1, "+\tone\n", "ECHO1M.DEF")) +
                      tossJournalForwarding(kBatch, {100, 250}) + tossJournalPosting(kBatch, posting(2, "+\ttwo\n")) +
                      tossJournalPosting(kBatch, posting(3, "+\tthree\n", "ECHO1M.DEF")) +
                      tossJournalForwarding(kBatch, {0, 0});
  board.writeFile(std::string(kTossJournalName), whole);
  std::unique_ptr<File> file = fileSystem().open(std::string(kTossJournalName), OpenMode::kReadOnly);
  std::vector<std::string> order;
  uint64_t historyLength = 0;
  EXPECT_TRUE(readTossJournal(
      *file, historyLength, [&](const JournaledPosting& p) { order.push_back("posted " + std::to_string(p.number)); },
      [&](const JournaledForwarding& f) {
        order.push_back("forwarded " + std::to_string(f.start) + "-" + std::to_string(f.end));
      }));
  file->close();
  EXPECT_EQ(order, (std::vector<std::string>{"posted 1", "forwarded 100-250", "posted 2", "posted 3", "forwarded 0-0"}));
}

TEST(TossJournal, EachPostingIsReadWithTheFileItWentInto) {
  ScratchBoard board;
  std::string whole = tossJournalStart(kBatch, 7) + tossJournalPosting(kBatch, posting(1, "+\tone\n")) +
                      tossJournalPosting(kBatch, posting(2, "+\ttwo\n", "ECHO1M.DEF")) +
                      tossJournalPosting(kBatch, posting(3, "+\tthree\n", "SUB/ECHO2M.DEF"));
  Read read = readJournalFile(board, whole);
  EXPECT_EQ(read.numbers, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(read.files, (std::vector<std::string>{"", "ECHO1M.DEF", "SUB/ECHO2M.DEF"}));
  EXPECT_EQ(read.lines, (std::vector<std::string>{"+\tone\n", "+\ttwo\n", "+\tthree\n"}));
}

TEST(TossJournal, AJournalCutShortOrDamagedIsReadUpToItsLastWholeEntry) {
  ScratchBoard board;
  std::string start = tossJournalStart(kBatch, 4242);
  std::string first = tossJournalPosting(kBatch, posting(1, "+\tone\n"));
  std::string second = tossJournalPosting(kBatch, posting(2, "+\ttwo\n"));
  std::string whole = start + first + second;
  for (size_t length = 0; length <= whole.size(); ++length) {
    SCOPED_TRACE("cut at " + std::to_string(length));
    Read read = readJournalFile(board, whole.substr(0, length));
    EXPECT_EQ(read.found, length >= start.size());
    EXPECT_EQ(read.historyLength, read.found ? 4242u : 0u);
    size_t postings = length >= whole.size() ? 2 : length >= start.size() + first.size() ? 1 : 0;
    EXPECT_EQ(read.numbers.size(), postings);
  }

  struct Case {
    const char* what;
    std::string bytes;
    bool found;
    std::vector<int> numbers;
  };
  std::string damaged = second;
  damaged[damaged.size() - 6] ^= 0x20;
  const Case cases[] = {
      {"whole", whole, true, {1, 2}},
      {"the second entry damaged", start + first + damaged, true, {1}},
      {"another batch's entry after the first", start + first + tossJournalPosting(kBatch + 1, posting(2, "x\n")),
       true, {1}},
      {"ended: a zero over its first byte", std::string(1, '\0') + whole.substr(1), false, {}},
      {"a posted entry first", first + second, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Read read = readJournalFile(board, c.bytes);
    EXPECT_EQ(read.found, c.found);
    EXPECT_EQ(read.numbers, c.numbers);
  }
  EXPECT_EQ(readJournalFile(board, whole).lines, (std::vector<std::string>{"+\tone\n", "+\ttwo\n"}));
}

}  // namespace
