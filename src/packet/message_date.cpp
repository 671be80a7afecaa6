#include "packet/message_date.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <cstdio>
#include <memory>

#include "address/origin_choice.h"
#include "common/file_system.h"
#include "common/number.h"
#include "common/program_state.h"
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

// The serial's epoch: the seconds from 1 January 1970 to 1 January 1999.
constexpr int64_t kYearCount = 99;
constexpr int64_t kEpochYear = 70;
constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kSecondsPerHour = 3600;
constexpr int64_t kSecondsPerMinute = 60;

constexpr int64_t leapDays(int64_t years) { return (years + 2) / 4; }
constexpr int64_t kEpochDays = (kYearCount - kEpochYear) * 365 + leapDays(kYearCount - kEpochYear);
static_assert(kEpochDays * kSecondsPerDay == 915148800);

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

namespace {

// A part's number: two digits, the usual case, read at once; anything else
// as the board's BASIC reads it.
int16_t partValue(std::string_view part) {
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  if (part.size() == 2 && isDigit(part[0]) && isDigit(part[1]))
    return static_cast<int16_t>((part[0] - '0') * 10 + (part[1] - '0'));
  return numberFromText(part);
}

}  // namespace

int64_t timeSerial(std::string_view time) {
  return kEpochDays * kSecondsPerDay + partValue(part(time, 0)) * kSecondsPerHour +
         partValue(part(time, 3)) * kSecondsPerMinute + partValue(part(time, 6));
}

namespace {

// Serials are reserved on disk in blocks, before any of them goes out: a
// run that is killed skips the rest of its block, and no serial is ever
// given twice.
constexpr int64_t kSerialBlock = 4096;
constexpr size_t kSerialFieldSize = 8;

// The last serial reserved by any run, from the serial file (0 when it is
// missing or holds no hex number).
int64_t lastReservedSerial(File& file) {
  std::string text = file.readAt(0, kSerialFieldSize);
  int64_t value = 0;
  for (char c : text) {
    int digit = c >= '0' && c <= '9' ? c - '0' : (c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1);
    if (digit < 0) break;
    value = value * 16 + digit;
  }
  return value;
}

void reserveSerials(int64_t from) {
  std::unique_ptr<File> file = fileSystem().open(std::string(kMsgidSerialFileName), OpenMode::kReadWriteCreate);
  int64_t next = std::max(from, lastReservedSerial(*file) + 1);
  int64_t last = next + kSerialBlock - 1;
  char hex[24];
  std::snprintf(hex, sizeof hex, "%08llX\r\n", static_cast<unsigned long long>(last));
  file->writeAt(0, hex);
  file->sync();
  file->close();
  runState.nextSerial = next;
  runState.lastReservedSerial = last;
}

}  // namespace

int64_t uniqueSerial(int64_t fromTime) {
  // The time base leads wherever it is past the serials given so far.
  int64_t wanted = std::max(fromTime, runState.nextSerial);
  if (runState.lastReservedSerial == 0 || wanted > runState.lastReservedSerial) reserveSerials(wanted);
  else runState.nextSerial = wanted;
  return runState.nextSerial++;
}

std::string buildMsgidLine(std::string_view, std::string_view time) {
  std::string line;
  appendMsgidLine(line, time);
  return line;
}

void appendMsgidLine(std::string& out, std::string_view time) {
  int64_t serial = uniqueSerial(timeSerial(time));
  constexpr char kHexDigits[] = "0123456789ABCDEF";
  char hex[16];
  char* first = std::end(hex);
  auto bits = static_cast<uint64_t>(serial);
  do {
    *--first = kHexDigits[bits & 0xF];
    bits >>= 4;
  } while (bits != 0);
  out += "\x01MSGID: ";
  out += originAddressText;
  out += ' ';
  out.append(first, std::end(hex));
  out += '\r';
}
