// The return-to-sender letter: TARSIER.LTR written through the file
// abstraction, msgform started without a shell and waited for, the letter
// file deleted.
#include "notice/return_letter.h"

#include "common/child_process.h"
#include "common/file_system.h"
#include "common/program_state.h"
#include "common/text.h"
#include "config/configuration.h"
#include "console/console.h"
#include "scan/header_scan.h"
#include "scan/message_text.h"
#include "msgform/letter_file.h"
#include "msgform/msgform_command.h"

namespace {

constexpr std::string_view kWriter = "Tarsier";
constexpr std::string_view kSubject = "Failed Netmail Attempt";
constexpr std::string_view kSorryStart =
    "I am sorry, [FIRST], it appears something was not proper with your netmail message addressed to ";
constexpr std::string_view kAt = " @ ";
constexpr std::string_view kSorryEnd =
    ".  Please try resending it if you can readily determine why the message failed.";
constexpr std::string_view kSpacer = " ";
constexpr std::string_view kBelow = "Below is the text of your message.";
constexpr std::string_view kTextFollows = "-----MsgText Follows-----";

using namespace MsgformCommand;

constexpr std::string_view kMsgformNotRun = "msgform could not be run: the return letter was not posted.";
constexpr std::string_view kMsgformFailedStart = "msgform failed (";
constexpr std::string_view kMsgformFailedEnd = "): the return letter was not posted.";

void writeLetterFile() {
  std::string path(kLetterFileName);
  std::string bytes = returnLetterBytes();
  fileSlots.packetOrLetter = fileSystem().open(path, OpenMode::kCreateEmpty);
  fileSlots.packetOrLetter->writeAt(0, bytes);
  // Out of the slot first, so that a close that fails is not tried again.
  auto letter = std::move(fileSlots.packetOrLetter);
  letter->close();
}

// Starts msgform with its arguments, found on PATH, and waits for it to end.
// Its exit status is shown when it is not 0; nothing else is read back.
void runMsgform() {
  ChildEnd end = runChildProgram(msgformArguments());
  switch (end.how) {
    case ChildEnd::How::kNotRunnable: console.writeLine(kMsgformNotRun); return;
    case ChildEnd::How::kExited:
      if (end.code == 0) return;
      console.writeLine(std::string(kMsgformFailedStart) + "status " + std::to_string(end.code) +
                        std::string(kMsgformFailedEnd));
      return;
    case ChildEnd::How::kSignalled:
      console.writeLine(std::string(kMsgformFailedStart) + "signal " + std::to_string(end.code) +
                        std::string(kMsgformFailedEnd));
      return;
  }
}

}  // namespace

// The apology names the addressee and the destination address (without its
// trailing blanks); the message's text, its own CRs kept, is the last line.
std::string returnLetterBytes() {
  std::string sorry = std::string(kSorryStart) + messageHeader.toName + std::string(kAt) +
                      std::string(trimTrailingBlanks(destinationField())) + std::string(kSorryEnd);
  return letterBytes({std::string(kWriter), std::string(kSubject),
                      {sorry, std::string(kSpacer), std::string(kBelow), std::string(kSpacer),
                       std::string(kTextFollows), messageText}});
}

std::vector<std::string> msgformArguments() {
  return {std::string(kProgram),
          std::string(kLetterSwitch) + std::string(kLetterFileName),
          std::string(kMessageBaseSwitch) + settings.msgBase,
          std::string(kPrivateSwitch),
          std::string(kNetmailSwitch),
          std::string(kToSwitch) + messageHeader.fromName};
}

void postReturnLetter() {
  writeLetterFile();
  runMsgform();
  fileSystem().remove(std::string(kLetterFileName));
}
