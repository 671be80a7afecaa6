// The return-to-sender letter: TARSIER.LTR written through the file
// abstraction, msgform started without a shell and waited for, the letter
// file deleted.
#include "notice/return_letter.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "common/error_number.h"
#include "common/failure.h"
#include "common/file_system.h"
#include "common/program_state.h"
#include "common/text.h"
#include "config/configuration.h"
#include "console/console.h"
#include "msgbase/header_scan.h"
#include "msgbase/message_text.h"
#include "msgform/letter_file.h"
#include "msgform/msgform_command.h"

extern char** environ;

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

// Errors that say msgform itself cannot be run, as a shell would report
// "not found" and return normally; not a failure of the run.
bool msgformNotRunnable(int error) {
  switch (error) {
    case ENOENT:
    case EACCES:
    case ENOEXEC:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
    case ETXTBSY: return true;
    default: return false;
  }
}

// Starts msgform with its arguments, found on PATH, and waits for it to end.
// Its exit status is shown when it is not 0; nothing else is read back.
void runMsgform() {
  std::vector<std::string> arguments = msgformArguments();
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  pid_t child = 0;
  int error = ::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
  if (error == ENOMEM) fail(ErrorNumber::kOutOfMemory, std::string("start msgform: ") + std::strerror(error));
  if (msgformNotRunnable(error)) {
    console.writeLine(kMsgformNotRun);
    return;
  }
  if (error != 0) fail(ErrorNumber::kIllegalFunctionCall, std::string("start msgform: ") + std::strerror(error));

  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) fail(ErrorNumber::kIllegalFunctionCall, std::string("wait for msgform: ") + std::strerror(errno));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
  std::string how = WIFEXITED(status) ? "status " + std::to_string(WEXITSTATUS(status))
                                      : "signal " + std::to_string(WTERMSIG(status));
  console.writeLine(std::string(kMsgformFailedStart) + how + std::string(kMsgformFailedEnd));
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
