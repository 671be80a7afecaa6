#include "scan/message_text.h"

#include <algorithm>

#include "common/error_number.h"
#include "common/failure.h"
#include "common/number.h"
#include "common/program_state.h"
#include "common/text.h"
#include "msgbase/record_layout.h"
#include "scan/message_base.h"

std::string messageText;

void readMessageText() {
  int16_t textRecords = sub16(runState.recordsLeft, 1);  // the header record is read
  if (textRecords > 0) {
    // As many records as fit into the text are read; one more would fail.
    size_t fitting = (kMaxTextLength - messageText.size()) / kRecordSize;
    int16_t reading = static_cast<int16_t>(std::min<size_t>(static_cast<size_t>(textRecords), fitting));
    if (reading > 0) messageBase().appendRecordsAhead(messageText, add16(runState.currentRecord, 1), reading);
    runState.currentRecord = add16(runState.currentRecord, reading);
    if (reading < textRecords) fail(ErrorNumber::kOutOfStringSpace, "message text longer than 32767 bytes");
  }
  runState.recordsLeft = 0;
  for (size_t end = messageText.find(HeaderLayout::kLineEnd); end != std::string::npos;
       end = messageText.find(HeaderLayout::kLineEnd, end + 1))
    messageText[end] = '\r';
  messageText += '\r';
}
