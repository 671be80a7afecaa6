// The header scan over the run's message base, one header record at a time.
#include "scan/header_scan.h"

#include <algorithm>

#include "common/error_number.h"
#include "common/failure.h"
#include "common/number.h"
#include "common/program_state.h"
#include "common/text.h"
#include "config/configuration.h"
#include "console/activity_log.h"
#include "console/console.h"
#include "msgbase/export_mark.h"
#include "msgbase/record_layout.h"
#include "scan/message_base.h"

MessageHeader messageHeader;
std::string headerAsRead;

namespace {

bool isBlankOrNul(char c) { return c == ' ' || c == '\0'; }

void takeHeader(std::string_view record) {
  headerAsRead.assign(record);
  readHeaderFields(record, messageHeader);
}

// The scan's own reading of a header: from the records read ahead.
void readHeaderAhead(int16_t n) { takeHeader(messageBase().recordAhead(n)); }

bool isActive() { return messageHeader.activeFlag[0] == HeaderLayout::kActive; }

// The record after the message just read: its count text's value added to
// runState.currentRecord and the sum rounded, a half to the even neighbour.
int16_t recordAfterMessage() {
  return toInt16(runState.currentRecord + numberValue(messageHeader.recordCount));
}

// The record after the message whose header is at header and whose count
// says it ends before claimedNext: claimedNext, or the first record before
// it that cannot be text of this message, a header or a record past the
// checkpoint's end. A count that a damaged header overstates would
// otherwise take the messages behind it for its text.
int16_t realEndOfMessage(int16_t header, int16_t claimedNext) {
  for (int record = header + 1; record < claimedNext; ++record) {
    if (header < runState.endRecord && record > runState.endRecord) return static_cast<int16_t>(record);
    if (looksLikeHeader(messageBase().recordAhead(record))) return static_cast<int16_t>(record);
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

void readHeader(int16_t n) { takeHeader(messageBase().readRecord(n)); }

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

int16_t currentHeaderRecord() { return runState.headerRecord; }

void writeCurrentExportMark() { writeExportMark(messageBase(), currentHeaderRecord(), headerAsRead); }
