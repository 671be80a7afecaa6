// The export mark: how a message is kept from being exported twice.
#pragma once

#include <string>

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

// Rewrites the current message's header from messageHeader with the export
// mark: "." as the sixth character of the time field and "*" after the
// subject's last non-blank character (cut off when the subject is full).
// The names are written in their current form; every other field as read.
// The record written is runState.nextHeaderRecord minus the record count.
void markExported();
