// The forwarding queue's file: its marks and entries as the grammar lays
// them out, and what a reader takes of entries cut short or damaged.
#include "echo/forwarding_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/bytes.h"
#include "common/check.h"
#include "common/file_system.h"
#include "support/board.h"

namespace {

const FidoAddress kLink{1, 234, 30, 0};

std::unique_ptr<File> queueHolding(const ScratchBoard& board, const std::string& bytes) {
  board.writeFile(std::string(kForwardingQueueName), bytes);
  return fileSystem().open(std::string(kForwardingQueueName), OpenMode::kUpdateExisting);
}

std::string marksBytes(uint64_t base, uint64_t committed) {
  std::string out;
  putU64le(out, base);
  putU64le(out, committed);
  return out;
}

TEST(ForwardingQueue, AnEntryIsLaidOutAsTheGrammarSays) {
  std::string entry = queuedCopyEntry({2, 0x0102, 0x0304, 7}, "packed");
  std::string expected = std::string("\x02\x00\x02\x01\x04\x03\x07\x00", 8) + std::string("\x06\x00\x00\x00", 4) + "packed";
  putU32le(expected, checkOf(expected));
  EXPECT_EQ(entry, expected);
}

TEST(ForwardingQueue, TheMarksAreTheFirstBytesAndAShortFileIsAnEmptyQueue) {
  ScratchBoard board;
  std::unique_ptr<File> queue = queueHolding(board, "");
  QueueMarks marks = readQueueMarks(*queue);
  EXPECT_EQ(marks.base, 0u);
  EXPECT_EQ(marks.committed, 0u);
  writeQueueMarks(*queue, {30, 0x0102030405060708ULL});
  queue->close();
  EXPECT_EQ(board.readFile(std::string(kForwardingQueueName)), marksBytes(30, 0x0102030405060708ULL));
}

// Places count from the first entry ever queued: a queue emptied at place
// 1000 has its next entry there, right after the marks.
TEST(ForwardingQueue, EntriesAreReadInOrderByTheirPlacesUpToTheLimit) {
  ScratchBoard board;
  std::string first = queuedCopyEntry(kLink, "first copy");
  std::string second = queuedCopyEntry({1, 234, 40, 0}, "second copy");
  const QueueMarks marks{1000, 1000 + first.size() + second.size()};
  const uint64_t end = marks.committed;
  std::unique_ptr<File> queue = queueHolding(board, marksBytes(marks.base, end) + first + second);
  QueuedCopy copy;
  ASSERT_TRUE(readQueuedCopy(*queue, marks, 1000, end, copy));
  EXPECT_EQ(copy.link, kLink);
  EXPECT_EQ(copy.packed, "first copy");
  EXPECT_EQ(copy.end, 1000 + first.size());
  ASSERT_TRUE(readQueuedCopy(*queue, marks, copy.end, end, copy));
  EXPECT_EQ(copy.link.node, 40);
  EXPECT_EQ(copy.packed, "second copy");
  EXPECT_EQ(copy.end, end);
  EXPECT_FALSE(readQueuedCopy(*queue, marks, end, end, copy)) << "the end of the queue";
  EXPECT_FALSE(readQueuedCopy(*queue, marks, 1000 + first.size(), end - 1, copy)) << "past the limit";
  EXPECT_FALSE(readQueuedCopy(*queue, marks, 999, end, copy)) << "before the base";
  EXPECT_TRUE(wholeEntries(*queue, marks, 1000, end));
  EXPECT_FALSE(wholeEntries(*queue, marks, 1000, end - 1));
  EXPECT_FALSE(wholeEntries(*queue, marks, 1001, end)) << "not at an entry's start";
  queue->close();
}

TEST(ForwardingQueue, AnEntryCutShortDamagedOrTooLongIsNotRead) {
  ScratchBoard board;
  std::string entry = queuedCopyEntry(kLink, "a copy");
  std::string damaged = entry;
  damaged[14] ^= 0x20;
  std::string tooLong = entry;
  tooLong[8] = '\x7F';
  tooLong[11] = '\x7F';
  struct Case {
    const char* what;
    std::string bytes;
  };
  for (const Case& each : {Case{"cut short", entry.substr(0, entry.size() - 1)}, Case{"damaged", damaged},
                           Case{"too long", tooLong}}) {
    SCOPED_TRACE(each.what);
    std::unique_ptr<File> queue = queueHolding(board, marksBytes(0, 0) + each.bytes);
    QueuedCopy copy;
    EXPECT_FALSE(readQueuedCopy(*queue, QueueMarks{}, 0, entry.size() + 1000, copy));
    queue->close();
  }
}

}  // namespace
