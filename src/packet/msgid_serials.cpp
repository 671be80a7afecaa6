#include "packet/msgid_serials.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "common/file_system.h"
#include "common/number.h"
#include "common/program_state.h"

namespace {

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

// A part's number: two digits, the usual case, read at once; anything else
// as the board's BASIC reads it.
int16_t partValue(std::string_view part) {
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  if (part.size() == 2 && isDigit(part[0]) && isDigit(part[1]))
    return static_cast<int16_t>((part[0] - '0') * 10 + (part[1] - '0'));
  return numberFromText(part);
}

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

int64_t timeSerial(std::string_view time) {
  return kEpochDays * kSecondsPerDay + partValue(part(time, 0)) * kSecondsPerHour +
         partValue(part(time, 3)) * kSecondsPerMinute + partValue(part(time, 6));
}

int64_t uniqueSerial(int64_t fromTime) {
  // The time base leads wherever it is past the serials given so far.
  int64_t wanted = std::max(fromTime, runState.nextSerial);
  if (runState.lastReservedSerial == 0 || wanted > runState.lastReservedSerial) reserveSerials(wanted);
  else runState.nextSerial = wanted;
  return runState.nextSerial++;
}
