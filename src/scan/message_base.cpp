#include "scan/message_base.h"

#include "common/error_number.h"
#include "common/failure.h"
#include "common/number.h"
#include "common/program_state.h"
#include "config/configuration.h"
#include "console/console.h"
#include "msgbase/record_layout.h"

std::unique_ptr<MessageFile> exportBase;

namespace {

constexpr std::string_view kMultitaskingWarning =
    "WARNING:  No multitasking support coded...be careful!           ";
constexpr int kWarningRow = 3;

}  // namespace

void openMessageBase() {
  exportBase = MessageFile::open(settings.msgBase);
  CheckpointRecord checkpoint = exportBase->readCheckpoint();
  runState.currentRecord = numberFromText(checkpoint.field(CheckpointLayout::kFirstMessageRecord));
  runState.endRecord = numberFromText(checkpoint.field(CheckpointLayout::kMessageEndRecord));
  if (numberValue(checkpoint.field(CheckpointLayout::kNodeCount)) > 1) {
    console.locate(kWarningRow, 1);
    console.setColours(Colour::kBrightWhite, Colour::kRed);
    console.write(kMultitaskingWarning);
    console.setColours(Colour::kBrightWhite, Colour::kBlack);
  }
}

MessageFile& messageBase() {
  if (!exportBase) fail(ErrorNumber::kBadFileNumber, "message base not open");
  return *exportBase;
}
