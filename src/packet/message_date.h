// The message's date and time as the packet needs them.
#pragma once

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
