#include "msgbase/export_mark.h"

#include <algorithm>

#include "common/number.h"
#include "common/program_state.h"
#include "common/text.h"
#include "msgbase/header_scan.h"
#include "msgbase/message_base.h"
#include "msgbase/record_layout.h"

namespace {

bool carriesExportMark(std::string_view record) {
  return HeaderLayout::kTime.in(record)[HeaderLayout::kExportMarkPosition] == HeaderLayout::kExportMark;
}

// Still the header of the message the scan read: the same message number,
// and active or killed.
bool sameMessageHeader(std::string_view record, std::string_view asRead) {
  using namespace HeaderLayout;
  char flag = kActiveFlag.in(record)[0];
  return kNumber.in(record) == kNumber.in(asRead) && (flag == kActive || flag == kKilled);
}

// The export mark into the record at record, every other byte as it is.
void putExportMark(char* record) {
  using namespace HeaderLayout;
  record[kTime.offset + kExportMarkPosition] = kExportMark;
  size_t subjectLength = trimTrailingBlanks(std::string_view(record + kSubject.offset, kSubject.width)).size();
  if (subjectLength < kSubject.width) record[kSubject.offset + subjectLength] = '*';
}

// The header rebuilt field by field (record, before its mark) is the
// record as read but for the names, and every field but the names is
// exactly as wide as its field (so the mark goes in as into the record as
// read).
bool onlyNamesChanged(const char* record) {
  using namespace HeaderLayout;
  if (headerAsRead.size() != kRecordSize) return false;
  for (const HeaderField& field : kHeaderFields)
    if (!field.trimmed && (messageHeader.*field.member).size() != field.layout.width) return false;
  constexpr size_t kNamesEnd = kToName.offset + kToName.width;
  static_assert(kFromName.offset + kFromName.width == kToName.offset, "the names lie side by side");
  return std::equal(record, record + kFromName.offset, headerAsRead.data()) &&
         std::equal(record + kNamesEnd, record + kRecordSize, headerAsRead.data() + kNamesEnd);
}

// Marks read together span at most this many records (32 KiB).
constexpr int kMarkWindowRecords = 256;
// The headers read again together; its room is kept for the next window.
std::string window;

// What goes over a header record now on disk: marked when it is as read,
// the board's bytes with the mark when the board changed it, nothing else.
bool markOver(std::string& onDisk, std::string_view asRead, std::string_view marked) {
  if (onDisk == asRead) {
    onDisk = marked;
    return true;
  }
  if (sameMessageHeader(onDisk, asRead) && !carriesExportMark(onDisk)) {
    putExportMark(onDisk.data());
    return true;
  }
  return false;
}

}  // namespace

int16_t currentHeaderRecord() { return runState.headerRecord; }

bool putMarkedHeaderRecord(char* record) {
  using namespace HeaderLayout;
  putHeaderRecord(messageHeader, record);
  bool onlyNames = onlyNamesChanged(record);
  record[kTime.offset + kExportMarkPosition] = kExportMark;
  std::string_view subject = trimTrailingBlanks(messageHeader.subject);
  putField(record, kSubject, subject);
  if (subject.size() < kSubject.width) record[kSubject.offset + subject.size()] = '*';
  messageHeader.time.assign(record + kTime.offset, kTime.width);
  return onlyNames;
}

std::string markedHeaderRecord() {
  std::string record(kRecordSize, ' ');
  putMarkedHeaderRecord(record.data());
  return record;
}

void putNamesAndExportMark(std::string_view asRead, std::string_view fromName, std::string_view toName,
                           char* record) {
  std::copy_n(asRead.data(), kRecordSize, record);
  putField(record, HeaderLayout::kFromName, fromName);
  putField(record, HeaderLayout::kToName, toName);
  putExportMark(record);
}

void writeExportMark(int16_t n, std::string_view asRead, std::string_view marked) {
  readRecord(n);
  if (markOver(recordBuffer, asRead, marked)) writeRecord(n);
}

void writeExportMarks(const std::vector<PendingMark>& marks) {
  size_t first = 0;
  while (first < marks.size()) {
    // The marks from first on whose headers lie within one window, in order.
    int16_t low = marks[first].record;
    size_t end = first + 1;
    while (end < marks.size() && marks[end].record >= marks[end - 1].record &&
           marks[end].record - low < kMarkWindowRecords)
      ++end;
    if (low < 1 || end == first + 1) {
      writeExportMark(marks[first].record, bytesOf(marks[first].asRead), bytesOf(marks[first].marked));
      first = end;
      continue;
    }
    int16_t span = static_cast<int16_t>(marks[end - 1].record - low + 1);
    readRecords(low, span, window);
    for (size_t i = first; i < end; ++i) {
      recordBuffer.assign(window, static_cast<size_t>(marks[i].record - low) * kRecordSize, kRecordSize);
      if (markOver(recordBuffer, bytesOf(marks[i].asRead), bytesOf(marks[i].marked))) writeRecord(marks[i].record);
    }
    first = end;
  }
}

void writeCurrentExportMark() {
  int16_t record = currentHeaderRecord();
  writeExportMark(record, headerAsRead, markedHeaderRecord());
}
