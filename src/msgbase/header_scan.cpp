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
std::string headerAsRead;

namespace {

bool isBlankOrNul(char c) { return c == ' ' || c == '\0'; }

void takeHeaderFromRecordBuffer() {
  headerAsRead = recordBuffer;
  for (const HeaderField& field : kHeaderFields) {
    std::string_view bytes = field.layout.in(recordBuffer);
    messageHeader.*field.member = std::string(field.trimmed ? trimTrailingBlanks(bytes) : bytes);
  }
}

// The scan's own reading of a header: from the records read ahead.
void readHeaderAhead(int16_t n) {
  readRecordAhead(n);
  takeHeaderFromRecordBuffer();
}

bool isActive() { return messageHeader.activeFlag[0] == HeaderLayout::kActive; }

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
  takeHeaderFromRecordBuffer();
}

bool isNetmail() {
  char first = messageHeader.subject[0];
  return isActive() && first >= '1' && first <= '9';
}

bool isExported() { return messageHeader.time[HeaderLayout::kExportMarkPosition] == HeaderLayout::kExportMark; }

void findNextNetmail() {
  for (;;) {
    readHeaderAhead(runState.currentRecord);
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
