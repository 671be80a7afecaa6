// The header scan over the message base, one header record at a time.
#include "msgbase/header_scan.h"

#include <algorithm>

#include "common/error_number.h"
#include "common/failure.h"
#include "common/number.h"
#include "common/program_state.h"
#include "common/text.h"
#include "config/configuration.h"
#include "console/activity_log.h"
#include "console/console.h"
#include "msgbase/message_base.h"
#include "msgbase/record_layout.h"

MessageHeader messageHeader;
std::string headerAsRead;

namespace {

bool isBlankOrNul(char c) { return c == ' ' || c == '\0'; }

// Copies the bytes over the string's own: a field of the same width as in
// the last header keeps its string's length and room.
void copyInto(std::string& to, std::string_view bytes) {
  if (to.size() != bytes.size()) to.resize(bytes.size());
  std::copy(bytes.begin(), bytes.end(), to.begin());
}

void takeHeaderFromRecordBuffer() {
  copyInto(headerAsRead, recordBuffer);
  for (const HeaderField& field : kHeaderFields) {
    std::string_view bytes = field.layout.in(recordBuffer);
    copyInto(messageHeader.*field.member, field.trimmed ? trimTrailingBlanks(bytes) : bytes);
  }
}

// The scan's own reading of a header: from the records read ahead.
void readHeaderAhead(int16_t n) {
  readRecordAhead(n);
  takeHeaderFromRecordBuffer();
}

bool isActive() { return messageHeader.activeFlag[0] == HeaderLayout::kActive; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the digits at pos into value; false when there are none or when
// their number leaves 16 bits.
bool readNumber(std::string_view text, size_t& pos, long& value) {
  const size_t start = pos;
  value = 0;
  for (; pos < text.size() && isDigit(text[pos]); ++pos) {
    value = value * 10 + (text[pos] - '0');
    if (value > 32767) return false;
  }
  return pos > start;
}

bool readSeparator(std::string_view text, size_t& pos, char separator) {
  if (pos >= text.size() || text[pos] != separator) return false;
  ++pos;
  return true;
}

// The length of the zone:net/node[.point] address that the text begins
// with, or 0 when it does not begin with one.
size_t fullAddressLength(std::string_view text) {
  size_t pos = 0;
  long number = 0;
  if (!readNumber(text, pos, number) || number < 1 || !readSeparator(text, pos, ':')) return 0;
  if (!readNumber(text, pos, number) || !readSeparator(text, pos, '/') || !readNumber(text, pos, number)) return 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    if (!readNumber(text, pos, number)) return 0;
  }
  return pos;
}

// The record after the message just read: its count text's value added to
// runState.currentRecord and the sum rounded, a half to the even neighbour.
int16_t recordAfterMessage() {
  return toInt16(runState.currentRecord + numberValue(messageHeader.recordCount));
}

bool isDigitAt(std::string_view text, size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; }

// "dd?dd?dd" with the given separators (the second may also be the export mark).
bool hasShape(std::string_view field, char first, char second) {
  for (size_t at : {0u, 1u, 3u, 4u, 6u, 7u})
    if (!isDigitAt(field, at)) return false;
  return field[2] == first && (field[5] == second || field[5] == HeaderLayout::kExportMark);
}

// True when a record is plainly a message header (active or killed, with a
// time and a date where the board writes them), so that it cannot be text
// of the message before it.
bool looksLikeHeader(std::string_view record) {
  using namespace HeaderLayout;
  char flag = kActiveFlag.in(record)[0];
  return (flag == kActive || flag == kKilled) && hasShape(kTime.in(record), ':', ':') &&
         hasShape(kDate.in(record), '-', '-');
}

// The record after the message whose header is at header and whose count
// says it ends before claimedNext: claimedNext, or the first record before
// it that cannot be text of this message, a header or a record past the
// checkpoint's end. A count that a damaged header overstates would
// otherwise take the messages behind it for its text.
int16_t realEndOfMessage(int16_t header, int16_t claimedNext) {
  for (int record = header + 1; record < claimedNext; ++record) {
    if (header < runState.endRecord && record > runState.endRecord) return static_cast<int16_t>(record);
    readRecordAhead(static_cast<int16_t>(record));
    if (looksLikeHeader(recordBuffer)) return static_cast<int16_t>(record);
  }
  return claimedNext;
}

// Moves runState.currentRecord past a message that is passed over. A count
// that would not move it forward would scan the same records without end.
void stepOverMessage() {
  int16_t next = recordAfterMessage();
  if (next <= runState.currentRecord)
    fail(ErrorNumber::kBadRecordNumber, "header record count " + messageHeader.recordCount);
  runState.currentRecord = realEndOfMessage(runState.currentRecord, next);
}

// A netmail whose count runs past its own text: only its own records are
// its text, the damaged header is reported, and the scan goes on behind it.
void keepToOwnRecords() {
  int16_t header = runState.currentRecord;
  int16_t realNext = realEndOfMessage(header, runState.nextHeaderRecord);
  if (realNext == runState.nextHeaderRecord) return;
  // The count as a number between blanks, whichever way the field holds it ("200 ", " 200").
  std::string_view count = trimTrailingBlanks(messageHeader.recordCount);
  count.remove_prefix(std::min(count.find_first_not_of(' '), count.size()));
  std::string report = "The message header in " + settings.msgBase + " may be corrupt: message " +
                       std::string(trimTrailingBlanks(messageHeader.number)) + " counts " + std::string(count) +
                       " records, " + std::to_string(realNext - header) + " are its own.";
  activityLog.writeLine(report);
  console.writeLine(report);
  runState.nextHeaderRecord = realNext;
  runState.recordsLeft = static_cast<int16_t>(realNext - header);
}

}  // namespace

void readHeader(int16_t n) {
  readRecord(n);
  takeHeaderFromRecordBuffer();
}

std::string replyDestination(std::string_view subject) {
  if (!subject.starts_with(kReplyMark)) return "";
  const std::string_view rest = subject.substr(kReplyMark.size());
  const size_t length = fullAddressLength(rest);
  if (length == 0 || kReplyMark.size() + length >= HeaderLayout::kSubject.width) return "";
  std::string_view after = rest.substr(length);
  if (after.starts_with('*')) after.remove_prefix(1);  // the export mark of the message replied to
  if (after.find_first_not_of(' ') != std::string_view::npos) return "";
  return std::string(rest.substr(0, length));
}

namespace {

// The subject that destinationField last read, and its field.
struct DestinationSeen {
  bool known = false;
  std::string subject;
  std::string field;
};
DestinationSeen destinationSeen;

}  // namespace

const std::string& destinationField() {
  DestinationSeen& seen = destinationSeen;
  if (seen.known && seen.subject == messageHeader.subject) return seen.field;
  seen.subject = messageHeader.subject;
  std::string reply = replyDestination(messageHeader.subject);
  if (reply.empty()) seen.field = messageHeader.subject;
  else seen.field = fitToWidth(reply, HeaderLayout::kSubject.width);
  seen.known = true;
  return seen.field;
}

bool isNetmail() {
  char first = messageHeader.subject[0];
  return isActive() && ((first >= '1' && first <= '9') || !replyDestination(messageHeader.subject).empty());
}

bool isExported() { return messageHeader.time[HeaderLayout::kExportMarkPosition] == HeaderLayout::kExportMark; }

void findNextNetmail() {
  for (;;) {
    readHeaderAhead(runState.currentRecord);
    runState.headerRecord = runState.currentRecord;
    int16_t count = numberFromText(messageHeader.recordCount);
    runState.recordsLeft = count;
    runState.nextHeaderRecord = add16(count, runState.currentRecord);
    if (isActive()) {
      if (isNetmail()) {
        if (!isExported()) {
          if (count < 0) fail(ErrorNumber::kBadRecordNumber, "netmail record count " + std::to_string(count));
          keepToOwnRecords();
          return;
        }
        stepOverMessage();
        continue;
      }
      if (isBlankOrNul(messageHeader.subject[0])) {
        runState.currentRecord = recordAfterMessage();
        return;
      }
      stepOverMessage();
      continue;
    }
    if (isBlankOrNul(messageHeader.activeFlag[0])) {
      runState.currentRecord = recordAfterMessage();
      return;
    }
    stepOverMessage();
  }
}

bool endOfMail() {
  if (messageHeader.time[0] == ' ' || runState.recordsLeft == 0) return true;
  return !isNetmail() || isExported();
}
