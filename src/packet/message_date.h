// The message's date and time as the packet needs them, and the MSGID line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The current message's date and time parts; set by splitMessageDate.
struct MessageDate {
  std::string month, day, year, hour, minute, second;
  std::string monthName;  // three upper-case letters
};

extern MessageDate messageDate;

// Cuts messageHeader.date (MM-DD-YY) and messageHeader.time (HH:MM:SS) into
// messageDate and looks up the month name. Month characters that name no
// month give the month name set for them (see kUnknownMonthName), never the
// name of an earlier message.
void splitMessageDate();

// The month name written for month characters that name no month.
extern const std::string_view kUnknownMonthName;

// The file in the board directory that keeps the last MSGID serial reserved,
// as eight hex digits, so that serials stay unique across runs.
inline constexpr std::string_view kMsgidSerialFileName = "TARSIER.MID";

// The time base of a serial: the seconds from 1970 to 1999 plus the time of
// day in the time field.
int64_t timeSerial(std::string_view time);

// A serial no run has given before: the time base when it is past every
// serial given so far, else the next unused one. Serials are reserved in
// TARSIER.MID in blocks (open, read, write, sync, close) before use; fails
// as the file system does.
int64_t uniqueSerial(int64_t fromTime);

// Byte 1, "MSGID: ", originAddressText, a blank, the serial (uniqueSerial
// of the time field's time base) in upper-case hex and a CR. The date field
// plays no part.
std::string buildMsgidLine(std::string_view date, std::string_view time);

// The MSGID line of the time field, as buildMsgidLine gives it, appended to out.
void appendMsgidLine(std::string& out, std::string_view time);
