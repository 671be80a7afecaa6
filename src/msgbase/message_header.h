// The message header record as text fields, and the one table that binds
// each field of the record's layout to its member: reading a header, the
// export mark and msgform's posting all walk this table.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "common/text.h"
#include "msgbase/record_layout.h"

// The fourteen fields of a message header record, as text: the current
// message's is set by findNextNetmail; the names lose their trailing blanks
// on reading.
struct MessageHeader {
  std::string status;       // "*" marks a private message
  std::string number;       // message number, four characters as stored
  std::string fromName;     // re-cased by capitaliseName, SYSOP replaced by writeNetmailPacket
  std::string toName;       // re-cased by capitaliseName
  std::string time;         // HH:MM:SS; the sixth character becomes "." once exported
  std::string timeDateGap;    // a blank
  std::string date;         // MM-DD-YY
  std::string subject;      // for netmail the destination address, 25 characters as stored
  std::string password;      // "^READ^" marks a private message
  std::string activeFlag;   // E1h active; a blank or NUL ends the message data
  std::string recordCount;  // the message's records, its header included, as text
  std::string readSecurity;  // minimum security to read, binary
  std::string firstReadDate; // first read by the addressee: month, day, year, binary
  std::string firstReadTime; // ... hour, minute, second
};

struct HeaderField {
  RecordField layout;
  std::string MessageHeader::*member;
  bool trimmed;  // a name: read without its trailing blanks
};

// The header record's fourteen fields in record order.
inline constexpr std::array<HeaderField, 14> kHeaderFields = {{
    {HeaderLayout::kStatus, &MessageHeader::status, false},
    {HeaderLayout::kNumber, &MessageHeader::number, false},
    {HeaderLayout::kFromName, &MessageHeader::fromName, true},
    {HeaderLayout::kToName, &MessageHeader::toName, true},
    {HeaderLayout::kTime, &MessageHeader::time, false},
    {HeaderLayout::kTimeDateGap, &MessageHeader::timeDateGap, false},
    {HeaderLayout::kDate, &MessageHeader::date, false},
    {HeaderLayout::kSubject, &MessageHeader::subject, false},
    {HeaderLayout::kPassword, &MessageHeader::password, false},
    {HeaderLayout::kActiveFlag, &MessageHeader::activeFlag, false},
    {HeaderLayout::kRecordCount, &MessageHeader::recordCount, false},
    {HeaderLayout::kReadSecurity, &MessageHeader::readSecurity, false},
    {HeaderLayout::kFirstReadDate, &MessageHeader::firstReadDate, false},
    {HeaderLayout::kFirstReadTime, &MessageHeader::firstReadTime, false},
}};

constexpr bool headerFieldsTileRecord() {
  size_t next = 0;
  for (const HeaderField& field : kHeaderFields) {
    if (field.layout.offset != next) return false;
    next += field.layout.width;
  }
  return next == kRecordSize;
}
static_assert(headerFieldsTileRecord(), "the 14 header fields fill 128 bytes");

// The header as one 128-byte record: each field fitted to its width
// (cut, or padded with blanks).
inline std::string headerRecord(const MessageHeader& header) {
  std::string record(kRecordSize, ' ');
  for (const HeaderField& field : kHeaderFields)
    placeFitted(record, field.layout.offset, header.*field.member, field.layout.width);
  return record;
}
