// The export mark: how a message is kept from being exported twice.
//
// The mark is "." as the sixth character of the time field and "*" after
// the subject's last non-blank character (cut off when the subject is
// full). Nothing else of the header changes: the board finds the writer and
// the addressee of a private message by comparing the caller's name, in
// upper case, with the names as it wrote them, so the names re-cased for
// the packet never go back into the board. The board may change a header
// between the scan and the mark (a caller kills the message, the sysop
// edits it), so the record is read again just before the mark goes in, and
// the mark goes into the board's bytes as they are then.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "msgbase/message_file.h"
#include "msgbase/message_header.h"

// Puts the export mark on the header: "." as the sixth character of
// the time field and "*" after the subject's last non-blank character (cut
// off when the subject is full). Every other field as it was. Tarsier marks
// what it exported with it; tarsier-toss posts what came in with it, so
// that it never goes out.
inline void putExportMark(MessageHeader& header) {
  header.time = fitToWidth(header.time, HeaderLayout::kTime.width);
  header.time[HeaderLayout::kExportMarkPosition] = HeaderLayout::kExportMark;
  header.subject.resize(trimTrailingBlanks(header.subject).size());
  header.subject += '*';
}

// The header with the export mark put on, the one given left as it was.
inline MessageHeader withExportMark(MessageHeader header) {
  putExportMark(header);
  return header;
}

// Writes the export mark of the message whose header is record n, given the
// record as the scan read it: the record is read again; unchanged, or
// changed by the board but still the header of the same message (same
// number, active or killed), and not yet marked, it gets the mark in its
// bytes as they are; anything else (marked already, no longer that
// message's header) is left alone.
void writeExportMark(MessageFile& messageFile, int16_t n, std::string_view asRead);

// The bytes of one header record.
using HeaderRecordBytes = std::array<char, kRecordSize>;
inline std::string_view bytesOf(const HeaderRecordBytes& record) { return {record.data(), record.size()}; }

// A mark that waits to be written: the header record and its bytes as read.
struct PendingMark {
  int16_t record = 0;
  HeaderRecordBytes asRead{};
};

// Writes each mark as writeExportMark does, in the order given. Headers
// that lie close together are read again together, in one read just before
// their marks are written.
void writeExportMarks(MessageFile& messageFile, const std::vector<PendingMark>& marks);
