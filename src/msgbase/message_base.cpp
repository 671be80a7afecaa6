/*
 * Record access goes through one shared 128-byte buffer: a read fills it, callers change it in
 * place, and a write sends it back under a record number counted from 1. Opening the file comes
 * first and loads the scan's start and end from record 1. Sequential reading is served from a
 * cached piece of 128 records, which a write or a new opening discards, while plain reads go to
 * the file.
 */
#include "msgbase/message_base.h"

#include "common/error_number.h"
#include "common/failure.h"
#include "common/number.h"
#include "common/program_state.h"
#include "config/configuration.h"
#include "console/console.h"
#include "msgbase/record_layout.h"

std::string recordBuffer(kRecordSize, '\0');

namespace {

constexpr std::string_view kMultitaskingWarning =
    "WARNING:  No multitasking support coded...be careful!           ";
constexpr int kWarningRow = 3;

File& messageBaseFile() {
  if (!fileSlots.configOrMessageBase) fail(ErrorNumber::kBadFileNumber, "message base not open");
  return *fileSlots.configOrMessageBase;
}

// Records read ahead for the header scan: aheadCount records from aheadFirst.
constexpr int16_t kReadAheadRecords = 128;  // 16 KiB
std::string ahead;
const File* aheadOf = nullptr;  // the message base file the records were read from
int16_t aheadFirst = 0;
int16_t aheadCount = 0;

void forgetReadAhead() {
  ahead.clear();
  aheadOf = nullptr;
  aheadCount = 0;
}

// The whole range must lie in the piece: with records 100 to 227 held, n = 226 fits for count 2
// (126 <= 126) but not for count 3 (126 > 125).
bool withinReadAhead(int16_t n, int16_t count) {
  return aheadCount > 0 && aheadOf == fileSlots.configOrMessageBase.get() && n >= aheadFirst &&
         count <= aheadCount && n - aheadFirst <= aheadCount - count;
}

int64_t recordOffset(int16_t n) {
  // Record 1 lies at offset 0 and record 3 at 256; a number below 1 would give a negative offset.
  if (n < 1) fail(ErrorNumber::kBadRecordNumber, "record " + std::to_string(n));
  return (int64_t{n} - 1) * static_cast<int64_t>(kRecordSize);
}

}  // namespace

void openMessageBase() {
  // The piece is tied to its file by address only, and a new File may get the old one's address,
  // so it is dropped explicitly.
  forgetReadAhead();
  fileSlots.configOrMessageBase = fileSystem().open(settings.msgBase, OpenMode::kUpdateExisting);
  readRecord(1);
  runState.currentRecord = numberFromText(CheckpointLayout::kFirstMessageRecord.in(recordBuffer));
  runState.endRecord = numberFromText(CheckpointLayout::kMessageEndRecord.in(recordBuffer));
  if (numberValue(CheckpointLayout::kNodeCount.in(recordBuffer)) > 1) {
    console.locate(kWarningRow, 1);
    console.setColours(Colour::kBrightWhite, Colour::kRed);
    console.write(kMultitaskingWarning);
    console.setColours(Colour::kBrightWhite, Colour::kBlack);
  }
}

void readRecord(int16_t n) {
  int64_t offset = recordOffset(n);
  recordBuffer = messageBaseFile().readAt(offset, kRecordSize);
  recordBuffer.resize(kRecordSize, '\0');
}

std::string readRecords(int16_t n, int16_t count) {
  int64_t offset = recordOffset(n);
  size_t size = static_cast<size_t>(count > 0 ? count : 0) * kRecordSize;
  std::string records = messageBaseFile().readAt(offset, size);
  records.resize(size, '\0');
  return records;
}

namespace {

// Records n to n + count - 1 within the piece read ahead, which is read
// anew when they are not all in it; empty when they are more than a piece.
std::string_view recordsAhead(int16_t n, int16_t count) {
  // The view returned points into the piece and holds only until the next refill or drop.
  if (!withinReadAhead(n, count)) {
    if (count > kReadAheadRecords) return {};
    ahead = readRecords(n, kReadAheadRecords);
    aheadOf = fileSlots.configOrMessageBase.get();
    aheadFirst = n;
    aheadCount = kReadAheadRecords;
  }
  return std::string_view(ahead).substr(static_cast<size_t>(n - aheadFirst) * kRecordSize,
                                        static_cast<size_t>(count) * kRecordSize);
}

}  // namespace

void readRecordAhead(int16_t n) { recordBuffer.assign(recordsAhead(n, 1)); }

void appendRecordsAhead(std::string& out, int16_t n, int16_t count) {
  if (count > kReadAheadRecords) out += readRecords(n, count);
  else out.append(recordsAhead(n, count));
}

void writeRecord(int16_t n) {
  // Dropped before the write, so the next read ahead fetches the changed record from the file.
  forgetReadAhead();
  int64_t offset = recordOffset(n);
  messageBaseFile().writeAt(offset, recordBuffer);
}
