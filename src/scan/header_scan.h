// The header scan: finding the next netmail message to export in the run's
// message base (scan/message_base.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "msgbase/header_reading.h"
#include "msgbase/message_header.h"

extern MessageHeader messageHeader;
// The current message's header record as the scan read it, byte for byte:
// the export mark compares the record on disk with it before putting the
// mark in.
extern std::string headerAsRead;

// Reads headers from runState.currentRecord on into messageHeader and stops
// at the next active netmail message without the export mark, or at the end
// of the message data (a record whose active flag is a blank or a NUL, or an
// active message whose subject begins with one). Sets runState.recordsLeft
// and runState.nextHeaderRecord from the last header read. The scan moves
// past a message by adding its count text's value and rounding the sum.
// A message's text ends early at a record that cannot be text of it (a
// header, or a record past the checkpoint's end), whatever its count says:
// for a netmail to export the damaged header is reported in the log and on
// the console, and the scan goes on behind the message's own records.
// Fails with 63 on a record number below 1, with 6 when a record number
// leaves 16 bits, and with 63 on a header whose record count would keep the
// scan in place or send it backwards.
void findNextNetmail();

// The run's end test after findNextNetmail: true when the scan stopped at
// the end of the message data rather than at a message to export. Only an
// active, unexported netmail header with a non-blank time and a non-zero
// record count is a message to export.
bool endOfMail();

// Header record n read from the message base into messageHeader (the names
// lose trailing blanks) and headerAsRead.
void readHeader(int16_t n);

// The destination address field of the current message: for a reply to a
// netmail the address behind "(R)", filled up with blanks to the subject's
// 25 characters; otherwise the subject as stored. Worked out again only
// when the subject has changed since the last call; the text stays valid
// until the next call.
const std::string& destinationField();

// True when the header is active and its subject begins with 1-9 or is a
// reply to a netmail address.
bool isNetmail();

// True when the sixth character of the time field is the export mark.
bool isExported();

// The record number of the current message's header (runState.headerRecord).
int16_t currentHeaderRecord();

// The current message's mark written at once: writeExportMark of its
// header as the scan read it.
void writeCurrentExportMark();
