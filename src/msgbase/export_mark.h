// The export mark: how a message is kept from being exported twice.
//
// The mark is "." as the sixth character of the time field and "*" after
// the subject's last non-blank character (cut off when the subject is
// full). The board may change a header between the scan and the mark (a
// caller kills the message, the sysop edits it), so the record is read
// again just before the mark goes in: a header still as the scan read it
// is written back rebuilt, the names in their current form; a header the
// board has changed keeps the board's bytes and gets only the mark.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "msgbase/message_header.h"

// The header with the export mark put on: "." as the sixth character of
// the time field and "*" after the subject's last non-blank character (cut
// off when the subject is full). Every other field as it was. Tarsier marks
// what it exported with it; tarsier-toss posts what came in with it, so
// that it never goes out.
inline MessageHeader withExportMark(MessageHeader header) {
  header.time = fitToWidth(header.time, HeaderLayout::kTime.width);
  header.time[HeaderLayout::kExportMarkPosition] = HeaderLayout::kExportMark;
  header.subject = std::string(trimTrailingBlanks(header.subject)) + "*";
  return header;
}

// The record number of the current message's header:
// runState.nextHeaderRecord minus its record count.
int16_t currentHeaderRecord();

// The current message's header record with the export mark, rebuilt field
// by field from messageHeader (the names in their current form, every
// other field as read), into the 128 bytes at record. Puts the mark into
// messageHeader.time as well. True when every field but the names is as
// the scan read it: the record is then putNamesAndExportMark of
// headerAsRead and the two names.
bool putMarkedHeaderRecord(char* record);
std::string markedHeaderRecord();

// A header record as read with the two names put in (each fitted to its
// field) and the export mark, into the 128 bytes at record: the marked
// record of a message whose header the run changed in its names only.
void putNamesAndExportMark(std::string_view asRead, std::string_view fromName, std::string_view toName,
                           char* record);

// Writes the export mark of the message whose header is record n, given the
// record as the scan read it and as marked from the message: the record is
// read again; unchanged, it becomes marked; changed by the board but still
// the header of the same message (same number, active or killed) and not
// yet marked, it gets the mark in the board's bytes; anything else (marked
// already, no longer that message's header) is left alone.
void writeExportMark(int16_t n, std::string_view asRead, std::string_view marked);

// The bytes of one header record.
using HeaderRecordBytes = std::array<char, kRecordSize>;
inline std::string_view bytesOf(const HeaderRecordBytes& record) { return {record.data(), record.size()}; }

// A mark that waits to be written: the header record, as read, as marked.
struct PendingMark {
  int16_t record = 0;
  HeaderRecordBytes asRead{};
  HeaderRecordBytes marked{};
};

// Writes each mark as writeExportMark does, in the order given. Headers
// that lie close together are read again together, in one read just before
// their marks are written.
void writeExportMarks(const std::vector<PendingMark>& marks);

// The current message's mark written at once: writeExportMark of its
// header, as the scan read it, with markedHeaderRecord.
void writeCurrentExportMark();
