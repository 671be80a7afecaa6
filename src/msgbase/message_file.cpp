// The message file's records, read and written one at a time through the
// file seam, with the one piece read ahead for a scan.
#include "msgbase/message_file.h"

#include <algorithm>

#include "common/error_number.h"
#include "common/failure.h"
#include "common/number.h"

namespace {

// Records read ahead for a scan: 16 KiB.
constexpr int kReadAheadRecords = 128;

constexpr int kFirstMessageArea = 2;  // record 1 is the checkpoint

int64_t recordOffset(int n) {
  if (n < 1) fail(ErrorNumber::kBadRecordNumber, "record " + std::to_string(n));
  return (int64_t{n} - 1) * static_cast<int64_t>(kRecordSize);
}

// Decimal number text as the board writes it into the checkpoint record:
// a blank, the digits.
std::string numberText(int value) { return " " + std::to_string(value); }

[[noreturn]] void refuseFull(const std::string& reason) { throw AppendRefusal(AppendRefusal::Kind::kFull, reason); }

// A checkpoint number field for an append: numberFromText, a refusal when
// it does not fit into 16 bits.
int checkpointNumber(const CheckpointRecord& checkpoint, const RecordField& field, std::string_view what) {
  try {
    return numberFromText(checkpoint.field(field));
  } catch (const Failure&) {
    throw AppendRefusal(AppendRefusal::Kind::kCheckpointUnusable,
                        "the checkpoint record's " + std::string(what) + " is not a number of the message base");
  }
}

}  // namespace

void CheckpointRecord::put(const RecordField& layout, std::string_view text) { putField(bytes.data(), layout, text); }

std::unique_ptr<MessageFile> MessageFile::open(const std::string& path) {
  return std::make_unique<MessageFile>(path, fileSystem().open(path, OpenMode::kUpdateExisting));
}

MessageFile::MessageFile(std::string path, std::unique_ptr<File> file) : path_(std::move(path)), file_(std::move(file)) {}

CheckpointRecord MessageFile::readCheckpoint() { return {readRecord(1)}; }

void MessageFile::writeCheckpoint(const CheckpointRecord& checkpoint) { writeRecord(1, checkpoint.bytes); }

std::string MessageFile::readRecord(int n) {
  std::string record = file_->readAt(recordOffset(n), kRecordSize);
  record.resize(kRecordSize, '\0');
  return record;
}

std::optional<std::string> MessageFile::readWholeRecord(int n) {
  std::string record = file_->readAt(recordOffset(n), kRecordSize);
  if (record.size() < kRecordSize) return std::nullopt;
  return record;
}

void MessageFile::readRecords(int n, int count, std::string& records) {
  int64_t offset = recordOffset(n);
  size_t size = static_cast<size_t>(count > 0 ? count : 0) * kRecordSize;
  file_->readInto(offset, size, records);
  records.resize(size, '\0');
}

void MessageFile::writeRecord(int n, std::string_view record) {
  forgetReadAhead();
  file_->writeAt(recordOffset(n), record);
}

void MessageFile::forgetReadAhead() {
  ahead_.clear();
  aheadCount_ = 0;
}

bool MessageFile::withinReadAhead(int n, int count) const {
  return aheadCount_ > 0 && n >= aheadFirst_ && count <= aheadCount_ && n - aheadFirst_ <= aheadCount_ - count;
}

// Records n to n + count - 1 within the piece read ahead, which is read
// anew when they are not all in it; empty when they are more than a piece.
std::string_view MessageFile::recordsAhead(int n, int count) {
  if (!withinReadAhead(n, count)) {
    if (count > kReadAheadRecords) return {};
    std::string piece;
    readRecords(n, kReadAheadRecords, piece);
    ahead_ = std::move(piece);
    aheadFirst_ = n;
    aheadCount_ = kReadAheadRecords;
  }
  return std::string_view(ahead_).substr(static_cast<size_t>(n - aheadFirst_) * kRecordSize,
                                         static_cast<size_t>(count) * kRecordSize);
}

std::string_view MessageFile::recordAhead(int n) { return recordsAhead(n, 1); }

void MessageFile::appendRecordsAhead(std::string& out, int n, int count) {
  if (count > kReadAheadRecords) {
    std::string records;
    readRecords(n, count, records);
    out += records;
  } else {
    out.append(recordsAhead(n, count));
  }
}

PostedMessage MessageFile::append(const NewMessage& message, const Appending& appending) {
  CheckpointRecord checkpoint = appending.checkpointAsRead ? *appending.checkpointAsRead : readCheckpoint();
  int highest = checkpointNumber(checkpoint, CheckpointLayout::kHighestMessageNumber, "highest message number");
  int next = checkpointNumber(checkpoint, CheckpointLayout::kNextAvailableRecord, "next available record");
  int last = checkpointNumber(checkpoint, CheckpointLayout::kMessageEndRecord, "last record");
  if (highest >= kHighestMessageNumber) refuseFull("message number 9999 reached in " + path_);
  if (next < kFirstMessageArea)
    throw AppendRefusal(AppendRefusal::Kind::kCheckpointUnusable,
                        "the checkpoint record of " + path_ + " gives no next available record");
  if (appending.activeMessages >= 0) {
    int maximum = checkpointNumber(checkpoint, CheckpointLayout::kMaximumMessages, "maximum number of messages");
    if (maximum > 0 && appending.activeMessages >= maximum)
      refuseFull("the maximum of " + std::to_string(maximum) + " messages is reached in " + path_);
  }

  PostedMessage posted{highest < 0 ? 1 : highest + 1, next, 0};
  std::string records = messageRecords(message, posted.number);
  posted.recordCount = static_cast<int>(records.size() / kRecordSize);
  // The records after the message must still lie below the last record.
  if (next + posted.recordCount > last)
    refuseFull("the message does not fit below the last record (" + std::to_string(last) + ") of " + path_);
  if (appending.beforeWriting) appending.beforeWriting(posted, records);

  forgetReadAhead();
  file_->writeAt(recordOffset(next), records);
  if (appending.sync == AppendSync::kInOrder) sync();

  // The checkpoint last, read again so that columns the board changed
  // meanwhile stay as it left them; one the caller has just read is still
  // as the board left it when only the records' write came between.
  if (appending.sync == AppendSync::kInOrder || !appending.checkpointAsRead) checkpoint = readCheckpoint();
  checkpoint.put(CheckpointLayout::kHighestMessageNumber, numberText(posted.number));
  checkpoint.put(CheckpointLayout::kNextAvailableRecord, numberText(next + posted.recordCount));
  writeCheckpoint(checkpoint);
  if (appending.sync == AppendSync::kInOrder) sync();
  return posted;
}

int MessageFile::countActiveMessages() {
  CheckpointRecord checkpoint = readCheckpoint();
  int first = numberFromText(checkpoint.field(CheckpointLayout::kFirstMessageRecord));
  int next = numberFromText(checkpoint.field(CheckpointLayout::kNextAvailableRecord));
  int active = 0;
  for (int record = std::max(first, kFirstMessageArea); record < next;) {
    std::optional<std::string> header = readWholeRecord(record);
    if (!header) break;
    if (HeaderLayout::kActiveFlag.in(*header)[0] == HeaderLayout::kActive) ++active;
    int count = numberFromText(HeaderLayout::kRecordCount.in(*header));
    if (count < 1) break;  // a damaged header: what follows cannot be walked
    record += count;
  }
  return active;
}

void MessageFile::sync() { file_->sync(); }

void MessageFile::close() { file_->close(); }
