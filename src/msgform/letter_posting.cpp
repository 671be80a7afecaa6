// msgform's posting: the letter file read into writer, subject and text,
// then appended to the message file as the board posts a message.
#include "msgform/letter_posting.h"

#include <memory>
#include <new>

#include "board/board_lock.h"
#include "common/command_line.h"
#include "common/error_number.h"
#include "common/failure.h"
#include "common/file_system.h"
#include "common/text.h"
#include "msgbase/message_file.h"
#include "msgbase/record_layout.h"
#include "msgform/msgform_command.h"

namespace {

using namespace MsgformCommand;

// A letter longer than the largest message base cannot fit.
constexpr int64_t kLongestLetter = int64_t{32767} * static_cast<int64_t>(kRecordSize);

constexpr const char* kUsage =
    "Usage: msgform /LTR:file /MSG:msgbase [/PRI] [/NET] /TO:name...\n"
    "       msgform --help | --version\n"
    "Posts a letter file (line 1 the writer, line 2 the subject, then the text;\n"
    "lines end with CR LF, CR or LF) as a message to name in an RBBS-PC message\n"
    "base.\n"
    "\n"
    "  /LTR:file     the letter file\n"
    "  /MSG:msgbase  the message base (MAINM.DEF)\n"
    "  /PRI          a private message\n"
    "  /NET          a letter about netmail\n"
    "  /TO:name...   the addressee: every argument after /TO: belongs to the name\n"
    "  -h, --help    this text\n"
    "  --version     the version\n"
    "\n"
    "Exit status: 0 the message was posted; 1 nothing was posted (one line on\n"
    "standard error says why); 2 a command line not understood; 4 another run\n"
    "holds the board lock. See msgform(1).\n";
constexpr const char* kBoardBusy =
    "msgform: another run holds the board lock (TARSIER.LCK in the current directory); nothing was posted\n";
constexpr int kBoardBusyStatus = 4;  // as tarsier's and tarsier-toss's

[[noreturn]] void refuse(const std::string& reason, int16_t number = ErrorNumber::kIllegalFunctionCall) {
  throw MsgformError(reason, number);
}

[[noreturn]] void refuseCommandLine(const std::string& reason) { throw MsgformUsageError(reason); }

// True when the argument starts with the switch, in any case.
bool hasSwitch(std::string_view argument, std::string_view name) {
  return argument.size() >= name.size() && upperCase(argument.substr(0, name.size())) == name;
}

// The board lock for the posting: taken, or handed over by tarsier, which
// starts msgform while it holds the lock (board/board_lock.h).
BoardLockHold takeMsgformLock() {
  try {
    return takeBoardLockOrHandOver();
  } catch (const Failure& failure) {
    refuse(std::string("cannot take the board lock ") + std::string(kBoardLockName) + " in the current directory (" +
           failure.what() + ")");
  }
}

std::string oneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

}  // namespace

MsgformRequest parseMsgformArguments(const std::vector<std::string>& arguments) {
  MsgformRequest request;
  bool haveTo = false;
  for (const std::string& argument : arguments) {
    if (haveTo) {
      request.toName += (request.toName.empty() ? "" : " ") + argument;
    } else if (hasSwitch(argument, kLetterSwitch)) {
      request.letterPath = argument.substr(kLetterSwitch.size());
    } else if (hasSwitch(argument, kMessageBaseSwitch)) {
      request.messageBasePath = argument.substr(kMessageBaseSwitch.size());
    } else if (upperCase(argument) == kPrivateSwitch) {
      request.privateMessage = true;
    } else if (upperCase(argument) == kNetmailSwitch) {
      request.netmail = true;
    } else if (hasSwitch(argument, kToSwitch)) {
      haveTo = true;
      request.toName = argument.substr(kToSwitch.size());
    } else {
      refuseCommandLine("unknown argument \"" + argument + "\"");
    }
  }
  request.toName = std::string(trimTrailingBlanks(request.toName));
  if (request.letterPath.empty()) refuseCommandLine("no letter file given (/LTR:file)");
  if (request.messageBasePath.empty()) refuseCommandLine("no message base given (/MSG:msgbase)");
  if (request.toName.empty()) refuseCommandLine("no addressee given (/TO:name)");
  return request;
}

Letter readLetter(const std::string& path) {
  try {
    std::unique_ptr<File> file = fileSystem().open(path, OpenMode::kReadOnly);
    int64_t size = file->size();
    if (size > kLongestLetter) refuse("the letter file " + path + " is too long for any message base");
    std::string bytes = file->readAt(0, static_cast<size_t>(size));
    file->close();
    return letterFromBytes(bytes);
  } catch (const Failure& failure) {
    refuse("cannot read the letter file " + path + " (" + failure.what() + ")");
  }
}

NewMessage letterMessage(const MsgformRequest& request, const Letter& letter, const PostingTime& when) {
  NewMessage message;
  message.fromName = letter.fromName;
  message.toName = request.toName;
  message.subject = letter.subject;
  message.textLines = letter.textLines;
  message.when = when;
  message.privateMessage = request.privateMessage;
  return message;
}

PostedMessage postLetter(const MsgformRequest& request, const PostingTime& when) {
  Letter letter = readLetter(request.letterPath);
  const std::string& path = request.messageBasePath;
  std::unique_ptr<MessageFile> base;
  try {
    base = MessageFile::open(path);
  } catch (const Failure& failure) {
    refuse("cannot open the message base " + path + " for writing (" + failure.what() + ")");
  }

  try {
    PostedMessage posted = base->append(letterMessage(request, letter, when));
    base->close();
    return posted;
  } catch (const AppendRefusal& refusal) {
    if (refusal.kind == AppendRefusal::Kind::kTooLong) refuse("the letter is too long for one message");
    refuse(refusal.what(), refusal.errorNumber);
  } catch (const Failure& failure) {
    refuse("cannot post into the message base " + path + " (" + failure.what() + ")");
  }
}

int runMsgform(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors) {
  if (arguments.size() == 1 && isHelpArgument(arguments[0])) {
    out << kUsage;
    return 0;
  }
  if (arguments.size() == 1 && isVersionArgument(arguments[0])) {
    out << versionAnswer(kProgram);
    return 0;
  }
  if (arguments.empty()) {
    errors << kUsage;
    return kUsageExitStatus;
  }
  try {
    MsgformRequest request = parseMsgformArguments(arguments);
    if (takeMsgformLock() == BoardLockHold::kBusy) {
      errors << kBoardBusy;
      errors.flush();
      return kBoardBusyStatus;
    }
    postLetter(request, localPostingTime());
    releaseBoardLock();
    return 0;
  } catch (const MsgformUsageError& error) {
    errors << "msgform: " << oneLine(error.what()) << '\n' << kUsage;
    return kUsageExitStatus;
  } catch (const MsgformError& error) {
    errors << "msgform: " << oneLine(error.what()) << '\n';
  } catch (const Failure& failure) {
    errors << "msgform: " << oneLine(failure.what()) << '\n';
  } catch (const std::bad_alloc&) {
    errors << "msgform: out of memory\n";
  }
  releaseBoardLock();
  errors.flush();
  return 1;
}
