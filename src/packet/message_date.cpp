#include "packet/message_date.h"

#include <array>

#include "scan/header_scan.h"

MessageDate messageDate;

const std::string_view kUnknownMonthName = "JAN";

namespace {

struct MonthRow {
  std::string_view characters;
  std::string_view name;
};

constexpr std::array<MonthRow, 12> kMonthTable = {{{"01", "JAN"}, {"02", "FEB"}, {"03", "MAR"}, {"04", "APR"},
                                                   {"05", "MAY"}, {"06", "JUN"}, {"07", "JUL"}, {"08", "AUG"},
                                                   {"09", "SEP"}, {"10", "OCT"}, {"11", "NOV"}, {"12", "DEC"}}};

// Characters of a fixed-position part; missing characters are left out.
std::string_view part(std::string_view field, size_t offset) {
  return offset < field.size() ? field.substr(offset, 2) : std::string_view();
}

// The month name of the date's first two characters.
std::string_view monthNameOf(std::string_view date) {
  if (date.size() < 2) return kUnknownMonthName;
  for (const MonthRow& row : kMonthTable)
    if (row.characters[0] == date[0] && row.characters[1] == date[1]) return row.name;
  return kUnknownMonthName;
}

}  // namespace

void splitMessageDate() {
  std::string_view date = messageHeader.date;
  std::string_view time = messageHeader.time;
  // Assigned into the last message's strings, which keep their room.
  messageDate.monthName.assign(monthNameOf(date));
  messageDate.month.assign(part(date, 0));
  messageDate.day.assign(part(date, 3));
  messageDate.year.assign(part(date, 6));
  messageDate.hour.assign(part(time, 0));
  messageDate.minute.assign(part(time, 3));
  messageDate.second.assign(part(time, 6));
}
