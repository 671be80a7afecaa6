#include "msgbase/message_base.h"

#include "common/error_number.h"
#include "common/failure.h"
#include "common/number.h"
#include "common/program_state.h"
#include "config/configuration.h"
#include "console/console.h"
#include "msgbase/record_layout.h"

std::string recordBuffer(kRecordSize, '\0');

namespace {

constexpr std::string_view kMultitaskingWarning =
    "WARNING:  No multitasking support coded...be careful!           ";
constexpr int kWarningRow = 3;

File& messageBaseFile() {
  if (!fileSlots.configOrMessageBase) fail(ErrorNumber::kBadFileNumber, "message base not open");
  return *fileSlots.configOrMessageBase;
}

int64_t recordOffset(int16_t n) {
  if (n < 1) fail(ErrorNumber::kBadRecordNumber, "record " + std::to_string(n));
  return (int64_t{n} - 1) * static_cast<int64_t>(kRecordSize);
}

}  // namespace

void openMessageBase() {
  fileSlots.configOrMessageBase = fileSystem().open(settings.msgBase, OpenMode::kUpdateExisting);
  readRecord(1);
  runState.currentRecord = numberFromText(CheckpointLayout::kFirstMessageRecord.in(recordBuffer));
  runState.endRecord = numberFromText(CheckpointLayout::kMessageEndRecord.in(recordBuffer));
  if (numberValue(CheckpointLayout::kNodeCount.in(recordBuffer)) > 1) {
    console.locate(kWarningRow, 1);
    console.setColours(Colour::kBrightWhite, Colour::kRed);
    console.write(kMultitaskingWarning);
    console.setColours(Colour::kBrightWhite, Colour::kBlack);
  }
}

void readRecord(int16_t n) {
  int64_t offset = recordOffset(n);
  recordBuffer = messageBaseFile().readAt(offset, kRecordSize);
  recordBuffer.resize(kRecordSize, '\0');
}

void writeRecord(int16_t n) {
  int64_t offset = recordOffset(n);
  messageBaseFile().writeAt(offset, recordBuffer);
}
