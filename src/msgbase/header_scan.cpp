// The header scan over the message base, one header record at a time.
#include "msgbase/header_scan.h"

#include "common/error_number.h"
#include "common/failure.h"
#include "common/number.h"
#include "common/program_state.h"
#include "common/text.h"
#include "msgbase/message_base.h"
#include "msgbase/record_layout.h"

MessageHeader messageHeader;

namespace {

bool isBlankOrNul(char c) { return c == ' ' || c == '\0'; }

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

// Moves runState.currentRecord past a message that is passed over. A count
// that would not move it forward would scan the same records without end.
void stepOverMessage() {
  int16_t next = recordAfterMessage();
  if (next <= runState.currentRecord)
    fail(ErrorNumber::kBadRecordNumber, "header record count " + messageHeader.recordCount);
  runState.currentRecord = next;
}

}  // namespace

void readHeader(int16_t n) {
  readRecord(n);
  for (const HeaderField& field : kHeaderFields) {
    std::string_view bytes = field.layout.in(recordBuffer);
    messageHeader.*field.member = std::string(field.trimmed ? trimTrailingBlanks(bytes) : bytes);
  }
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

std::string destinationField() {
  std::string reply = replyDestination(messageHeader.subject);
  return reply.empty() ? messageHeader.subject : fitToWidth(reply, HeaderLayout::kSubject.width);
}

bool isNetmail() {
  char first = messageHeader.subject[0];
  return isActive() && ((first >= '1' && first <= '9') || !replyDestination(messageHeader.subject).empty());
}

bool isExported() { return messageHeader.time[HeaderLayout::kExportMarkPosition] == HeaderLayout::kExportMark; }

void findNextNetmail() {
  for (;;) {
    readHeader(runState.currentRecord);
    int16_t count = numberFromText(messageHeader.recordCount);
    runState.recordsLeft = count;
    runState.nextHeaderRecord = add16(count, runState.currentRecord);
    if (isActive()) {
      if (isNetmail()) {
        if (!isExported()) {
          if (count < 0) fail(ErrorNumber::kBadRecordNumber, "netmail record count " + std::to_string(count));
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
