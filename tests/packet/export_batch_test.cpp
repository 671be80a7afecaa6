// The export batch over whole runs: the board changing headers while the
// batch is open, and what a run costs in syncs and in writes per message.
#include "packet/export_batch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "common/file_system.h"
#include "common/text.h"
#include "support/board.h"
#include "support/export_run.h"
#include "support/faulty_file_system.h"
#include "support/outbound_check.h"

namespace {

constexpr const char* kBaseName = "MAINM.DEF";

// The real file system, with something done once, just before the first
// sync of a file whose path holds a text: the board at work while the
// batch is being put on disk.
class BoardAtWork : public FileSystem {
 public:
  BoardAtWork(std::string pathPart, std::function<void()> work) : pathPart_(std::move(pathPart)), work_(std::move(work)) {}
  std::unique_ptr<File> open(const std::string& path, OpenMode mode) override {
    auto real = posixFileSystem().open(path, mode);
    if (path.find(pathPart_) == std::string::npos) return real;
    return std::make_unique<Watched>(std::move(real), *this);
  }
  bool isRegularFile(const std::string& path) override { return posixFileSystem().isRegularFile(path); }
  bool isDirectory(const std::string& path) override { return posixFileSystem().isDirectory(path); }
  std::optional<FileIdentity> identityOf(const std::string& path) override { return posixFileSystem().identityOf(path); }
  std::vector<std::string> listDirectory(const std::string& path) override { return posixFileSystem().listDirectory(path); }
  void remove(const std::string& path) override { posixFileSystem().remove(path); }
  void rename(const std::string& from, const std::string& to) override { posixFileSystem().rename(from, to); }
  void syncDirectory(const std::string& path) override { posixFileSystem().syncDirectory(path); }

 private:
  class Watched : public File {
   public:
    Watched(std::unique_ptr<File> real, BoardAtWork& owner) : real_(std::move(real)), owner_(owner) {}
    std::string readAt(int64_t offset, size_t size) override { return real_->readAt(offset, size); }
    void writeAt(int64_t offset, std::string_view bytes) override { real_->writeAt(offset, bytes); }
    void append(std::string_view bytes) override { real_->append(bytes); }
    int64_t modifiedAt() override { return real_->modifiedAt(); }
    bool tryLockExclusive() override { return real_->tryLockExclusive(); }
    int64_t size() override { return real_->size(); }
    void truncate(int64_t length) override { real_->truncate(length); }
    FileIdentity identity() override { return real_->identity(); }
    void sync() override {
      if (owner_.work_) std::exchange(owner_.work_, nullptr)();
      real_->sync();
    }
    void close() override { real_->close(); }

   private:
    std::unique_ptr<File> real_;
    BoardAtWork& owner_;
  };
  std::string pathPart_;
  std::function<void()> work_;
};

BoardMessage tagged(const std::string& number, const std::string& tag) {
  BoardMessage message;
  message.number = number;
  message.subject = "1:234/6";
  message.fromName = "JOHN CALLER";
  message.lines = {"Hello.", tagLine(tag)};
  return message;
}

// Bytes written into a file in place, as the board writes its records.
void overwrite(const std::string& name, size_t offset, const std::string& bytes) {
  std::fstream file(name, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(static_cast<std::streamoff>(offset));
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Three messages in one batch; once they are in their packet and before
// their marks, a caller kills the second and the sysop edits the third's
// addressee. Each keeps the board's bytes with only the mark put in (the
// first's names as the board wrote them, not re-cased as in the packet).
TEST(ExportBatch, HeadersTheBoardChangesWhileTheBatchIsOpenKeepTheBoardsBytes) {
  ScratchBoard board;
  board.writeStandardConfig();
  board.makeDirectory("OUT");
  MessageBaseBuilder builder;
  builder.add(tagged("1", "B1")).add(tagged("2", "B2")).add(tagged("3", "B3"));
  board.writeFile(kBaseName, builder.bytes());
  std::string base = builder.bytes();
  const size_t second = 4 * 128, third = 6 * 128;  // header records 5 and 7
  ASSERT_EQ(base.substr(second + 1, 1), "2");
  ASSERT_EQ(base.substr(third + 1, 1), "3");

  BoardAtWork boardAtWork(nativePath("OUT/"), [&] {
    overwrite(kBaseName, second + 115, "\xE2");
    overwrite(kBaseName, third + 36, fitToWidth("SOMEONE ELSE", 22));
  });
  ASSERT_EQ(runInProcess({}, &boardAtWork), 0);

  std::string after = board.readFile(kBaseName);
  std::string killed = base.substr(second, 128);
  killed[115] = '\xE2';
  killed[63] = '.';
  killed[82] = '*';
  std::string edited = base.substr(third, 128);
  edited.replace(36, 22, fitToWidth("SOMEONE ELSE", 22));
  edited[63] = '.';
  edited[82] = '*';
  std::string first = base.substr(2 * 128, 128);
  first[63] = '.';
  first[82] = '*';
  EXPECT_EQ(after.substr(2 * 128, 128), first);
  EXPECT_EQ(after.substr(second, 128), killed);
  EXPECT_EQ(after.substr(third, 128), edited);
  OutboundFindings outbound = readOutbound("OUT");
  EXPECT_TRUE(tagsOutside(outbound, {"B1", "B2", "B3"}, 1, 1).empty());
}

// Durability costs a sync per packet per batch, not per message: a run of
// forty messages to four nodes syncs each packet once, the message base
// once, and writes each packet in one piece.
TEST(ExportBatch, ARunSyncsEachPacketOnceAndWritesItInOnePiece) {
  ScratchBoard board;
  board.writeStandardConfig();
  board.makeDirectory("OUT");
  MessageBaseBuilder builder;
  for (int i = 0; i < 40; ++i) {
    BoardMessage message = tagged(std::to_string(i + 1), "S" + std::to_string(i));
    message.subject = "1:234/" + std::to_string(6 + i % 4);
    builder.add(message);
  }
  builder.lastRecord(100);
  board.writeFile(kBaseName, builder.bytes());
  FaultyFileSystem counting(FaultPlan{});
  ASSERT_EQ(runInProcess({}, &counting), 0);
  // A new packet's temporary name: its name, the run's PID, .tarsier-new.
  auto underItsName = [](const std::string& path) {
    size_t pid = path.find(".OUT.");
    return pid == std::string::npos ? path : path.substr(0, pid + 4);
  };
  std::map<std::string, int> syncs, writes;
  for (const TracedOperation& operation : counting.trace()) {
    if (operation.operation == FileOperation::kSync) ++syncs[underItsName(operation.path)];
    if (operation.operation == FileOperation::kWrite) ++writes[underItsName(operation.path)];
  }
  for (int node = 6; node <= 9; ++node) {
    std::string packet = nativePath("OUT/00EA000" + std::to_string(node) + ".OUT");
    EXPECT_EQ(syncs[packet], 1) << packet;
    EXPECT_EQ(writes[packet], 1) << packet;
  }
  EXPECT_EQ(syncs[kBaseName], 1);
  EXPECT_EQ(writes[kBaseName], 40);  // the marks
  EXPECT_EQ(syncs["OUT"], 1);        // the new packets' directory
  OutboundFindings outbound = readOutbound("OUT");
  std::vector<std::string> tags;
  for (int i = 0; i < 40; ++i) tags.push_back("S" + std::to_string(i));
  EXPECT_TRUE(tagsOutside(outbound, tags, 1, 1).empty());
}

}  // namespace
