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

AppendRefusal fullRefusal(const std::string& reason) { return AppendRefusal(AppendRefusal::Kind::kFull, reason); }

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

CheckpointRecord CheckpointRecord::of(std::string_view record) {
  CheckpointRecord checkpoint;
  record.copy(checkpoint.bytes.data(), checkpoint.bytes.size());
  return checkpoint;
}

void CheckpointRecord::put(const RecordField& layout, std::string_view text) { putField(bytes.data(), layout, text); }

void CheckpointRecord::putNumber(const RecordField& layout, int value) { put(layout, NumberText(value).text()); }

std::unique_ptr<MessageFile> MessageFile::open(const std::string& path) {
  return std::make_unique<MessageFile>(path, fileSystem().open(path, OpenMode::kUpdateExisting));
}

MessageFile::MessageFile(std::string path, std::unique_ptr<File> file) : path_(std::move(path)), file_(std::move(file)) {}

CheckpointRecord MessageFile::readCheckpoint() { return CheckpointRecord::of(readRecordsNow(1, 1)); }

void MessageFile::writeCheckpoint(const CheckpointRecord& checkpoint) { writeRecord(1, checkpoint.view()); }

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

std::string_view MessageFile::readRecordsNow(int n, int count) {
  readRecords(n, count, now_);
  return now_;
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
  PlannedAppend plan = planAppend(std::span<const NewMessage>(&message, 1), appending);
  if (plan.full) throw *plan.full;
  if (appending.beforeWriting) appending.beforeWriting(plan.posted.front(), plan.records);
  writePlanned(plan, appending);
  return plan.posted.front();
}

PlannedAppend MessageFile::planAppend(std::span<const NewMessage> messages, const Appending& appending) {
  PlannedAppend plan;
  plan.checkpoint = appending.checkpointAsRead ? *appending.checkpointAsRead : readCheckpoint();
  const CheckpointRecord& checkpoint = plan.checkpoint;
  int highest = checkpointNumber(checkpoint, CheckpointLayout::kHighestMessageNumber, "highest message number");
  int next = checkpointNumber(checkpoint, CheckpointLayout::kNextAvailableRecord, "next available record");
  int last = checkpointNumber(checkpoint, CheckpointLayout::kMessageEndRecord, "last record");
  if (!messages.empty() && highest >= kHighestMessageNumber) {
    plan.full = fullRefusal("message number 9999 reached in " + path_);
    return plan;
  }
  if (next < kFirstMessageArea)
    throw AppendRefusal(AppendRefusal::Kind::kCheckpointUnusable,
                        "the checkpoint record of " + path_ + " gives no next available record");
  int maximum = 0;
  if (appending.activeMessages >= 0)
    maximum = checkpointNumber(checkpoint, CheckpointLayout::kMaximumMessages, "maximum number of messages");
  int active = appending.activeMessages;
  plan.posted.reserve(messages.size());
  for (const NewMessage& message : messages) {
    if (highest >= kHighestMessageNumber) {
      plan.full = fullRefusal("message number 9999 reached in " + path_);
      break;
    }
    if (maximum > 0 && active >= maximum) {
      plan.full = fullRefusal("the maximum of " + std::to_string(maximum) + " messages is reached in " + path_);
      break;
    }
    PostedMessage posted{highest < 0 ? 1 : highest + 1, next, 0};
    size_t before = plan.records.size();
    appendMessageRecords(message, posted.number, plan.records);
    posted.recordCount = static_cast<int>((plan.records.size() - before) / kRecordSize);
    // The records after the message must still lie below the last record.
    if (next + posted.recordCount > last) {
      plan.records.resize(before);
      plan.full = fullRefusal("the message does not fit below the last record (" + std::to_string(last) + ") of " +
                              path_);
      break;
    }
    plan.posted.push_back(posted);
    highest = posted.number;
    next += posted.recordCount;
    if (active >= 0) ++active;
  }
  return plan;
}

void MessageFile::writePlanned(const PlannedAppend& plan, const Appending& appending) {
  if (plan.posted.empty()) return;
  forgetReadAhead();
  file_->writeAt(recordOffset(plan.posted.front().firstRecord), plan.records);
  if (appending.sync == AppendSync::kInOrder) sync();

  // The checkpoint last, read again so that columns the board changed
  // meanwhile stay as it left them; one the caller has just read is still
  // as the board left it when only the records' write came between.
  CheckpointRecord checkpoint = plan.checkpoint;
  if (appending.sync == AppendSync::kInOrder || !appending.checkpointAsRead) checkpoint = readCheckpoint();
  const PostedMessage& last = plan.posted.back();
  checkpoint.putNumber(CheckpointLayout::kHighestMessageNumber, last.number);
  checkpoint.putNumber(CheckpointLayout::kNextAvailableRecord, last.firstRecord + last.recordCount);
  writeCheckpoint(checkpoint);
  if (appending.sync == AppendSync::kInOrder) sync();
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
