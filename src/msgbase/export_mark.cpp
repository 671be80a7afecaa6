#include "msgbase/export_mark.h"

#include <algorithm>

#include "common/text.h"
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

// Marks read together span at most this many records (32 KiB).
constexpr int kMarkWindowRecords = 256;

// Puts the mark into a header record now on disk when it is as read, or
// the board changed it but it is still the message's header and not yet
// marked; true when it did.
bool markOver(std::string& onDisk, std::string_view asRead) {
  if (onDisk != asRead && !(sameMessageHeader(onDisk, asRead) && !carriesExportMark(onDisk))) return false;
  putExportMark(onDisk.data());
  return true;
}

}  // namespace

void writeExportMark(MessageFile& messageFile, int16_t n, std::string_view asRead) {
  std::string header = messageFile.readRecord(n);
  if (markOver(header, asRead)) messageFile.writeRecord(n, header);
}

void writeExportMarks(MessageFile& messageFile, const std::vector<PendingMark>& marks) {
  std::string window;  // the headers read again together
  std::string header;
  size_t first = 0;
  while (first < marks.size()) {
    // The marks from first on whose headers lie within one window, in order.
    int16_t low = marks[first].record;
    size_t end = first + 1;
    while (end < marks.size() && marks[end].record >= marks[end - 1].record &&
           marks[end].record - low < kMarkWindowRecords)
      ++end;
    if (low < 1 || end == first + 1) {
      writeExportMark(messageFile, marks[first].record, bytesOf(marks[first].asRead));
      first = end;
      continue;
    }
    int16_t span = static_cast<int16_t>(marks[end - 1].record - low + 1);
    messageFile.readRecords(low, span, window);
    for (size_t i = first; i < end; ++i) {
      header.assign(window, static_cast<size_t>(marks[i].record - low) * kRecordSize, kRecordSize);
      if (markOver(header, bytesOf(marks[i].asRead))) messageFile.writeRecord(marks[i].record, header);
    }
    first = end;
  }
}
