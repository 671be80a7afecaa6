#include "msgbase/message_text.h"

#include <algorithm>

#include "common/error_number.h"
#include "common/failure.h"
#include "common/number.h"
#include "common/program_state.h"
#include "common/text.h"
#include "config/configuration.h"
#include "msgbase/message_base.h"
#include "msgbase/record_layout.h"

std::string messageText;

void readMessageText() {
  runState.recordsLeft = sub16(runState.recordsLeft, 1);  // the header record
  while (runState.recordsLeft > 0) {
    if (messageText.size() + kRecordSize > kMaxTextLength)
      fail(ErrorNumber::kOutOfStringSpace, "message text longer than 32767 bytes");
    runState.currentRecord = add16(runState.currentRecord, 1);
    runState.recordsLeft = sub16(runState.recordsLeft, 1);
    readRecord(runState.currentRecord);
    messageText += recordBuffer;
  }
  runState.recordsLeft = 0;
  std::replace(messageText.begin(), messageText.end(), HeaderLayout::kLineEnd, '\r');
  messageText += '\r';
}
