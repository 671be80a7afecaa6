// msgform's posting: the letter file read into writer, subject and text,
// the message laid out as the board writes one, written at the next
// available record, then the checkpoint record updated.
#include "msgform/letter_posting.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <new>

#include "board/board_lock.h"
#include "common/command_line.h"
#include "common/error_number.h"
#include "common/failure.h"
#include "common/file_system.h"
#include "common/number.h"
#include "common/text.h"
#include "msgbase/export_mark.h"
#include "msgbase/message_header.h"
#include "msgbase/record_layout.h"
#include "msgform/msgform_command.h"

namespace {

using namespace MsgformCommand;

constexpr std::string_view kPrivateStatus = "*";
constexpr std::string_view kPrivatePassword = "^READ^";  // what the board checks for a private message
constexpr std::string_view kNoSecurityLimit = "  ";     // columns 121-122 of a new message
constexpr std::string_view kNotYetRead = "   ";          // columns 123-125 and 126-128

constexpr int kHighestNumber = 9999;  // four columns of the header
constexpr int kFirstMessageArea = 2;  // record 1 is the checkpoint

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

[[noreturn]] void refuseFull(const std::string& reason) { refuse(reason, ErrorNumber::kDiskFull); }

// True when the argument starts with the switch, in any case.
bool hasSwitch(std::string_view argument, std::string_view name) {
  return argument.size() >= name.size() && upperCase(argument.substr(0, name.size())) == name;
}

// Decimal number text as the board writes it into the checkpoint record:
// a blank, the digits.
std::string numberText(int value) { return " " + std::to_string(value); }

// A checkpoint number field: numberFromText, a clear refusal when it does
// not fit into 16 bits.
int checkpointNumber(std::string_view checkpoint, const RecordField& field, std::string_view what) {
  try {
    return numberFromText(field.in(checkpoint));
  } catch (const Failure&) {
    refuse("the checkpoint record's " + std::string(what) + " is not a number of the message base",
           ErrorNumber::kBadRecordNumber);
  }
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

PostingTime localPostingTime() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char time[16];
  char date[16];
  std::strftime(time, sizeof time, "%H:%M:%S", &local);
  std::strftime(date, sizeof date, "%m-%d-%y", &local);
  return {time, date};
}

// A message: its header record (msgbase/message_header.h), then its text
// records, each line ended by E3h, the last record filled with blanks.
std::string messageRecords(const MsgformRequest& request, const Letter& letter, int number,
                           const PostingTime& when, bool exportMark) {
  size_t textBytes = 0;
  for (const std::string& line : letter.textLines) textBytes += line.size() + 1;
  std::string text;
  text.reserve(textBytes + kRecordSize);  // and the last record's blanks
  for (const std::string& line : letter.textLines) {
    text += line;
    text += HeaderLayout::kLineEnd;
  }
  size_t textRecords = (text.size() + kRecordSize - 1) / kRecordSize;
  text.resize(textRecords * kRecordSize, ' ');
  std::string count = numberText(static_cast<int>(1 + textRecords));
  if (count.size() > HeaderLayout::kRecordCount.width) refuse("the letter is too long for one message");

  MessageHeader header;
  header.status = request.privateMessage ? kPrivateStatus : "";
  header.number = std::to_string(number);
  header.fromName = upperCase(letter.fromName);
  header.toName = upperCase(request.toName);
  header.time = when.time;
  header.date = when.date;
  header.subject = letter.subject;
  header.password = request.privateMessage ? kPrivatePassword : "";
  header.activeFlag = std::string(1, HeaderLayout::kActive);
  header.recordCount = count;
  header.readSecurity = kNoSecurityLimit;
  header.firstReadDate = kNotYetRead;
  header.firstReadTime = kNotYetRead;
  return headerRecord(exportMark ? withExportMark(header) : header) + text;
}

int countActiveMessages(File& base) {
  std::string checkpoint = base.readAt(0, kRecordSize);
  checkpoint.resize(kRecordSize, '\0');
  int first = numberFromText(CheckpointLayout::kFirstMessageRecord.in(checkpoint));
  int next = numberFromText(CheckpointLayout::kNextAvailableRecord.in(checkpoint));
  int active = 0;
  for (int record = std::max(first, kFirstMessageArea); record < next;) {
    std::string header = base.readAt(int64_t{record - 1} * static_cast<int64_t>(kRecordSize), kRecordSize);
    if (header.size() < kRecordSize) break;
    if (HeaderLayout::kActiveFlag.in(header)[0] == HeaderLayout::kActive) ++active;
    int count = numberFromText(HeaderLayout::kRecordCount.in(header));
    if (count < 1) break;  // a damaged header: what follows cannot be walked
    record += count;
  }
  return active;
}

PostedMessage postIntoOpenBase(File& base, const std::string& path, const Posting& posting) {
  std::string checkpoint =
      posting.checkpointAsRead.empty() ? base.readAt(0, kRecordSize) : std::string(posting.checkpointAsRead);
  checkpoint.resize(kRecordSize, '\0');  // past the end reads as NULs
  int highest = checkpointNumber(checkpoint, CheckpointLayout::kHighestMessageNumber, "highest message number");
  int next = checkpointNumber(checkpoint, CheckpointLayout::kNextAvailableRecord, "next available record");
  int last = checkpointNumber(checkpoint, CheckpointLayout::kMessageEndRecord, "last record");
  if (highest >= kHighestNumber) refuseFull("message number 9999 reached in " + path);
  if (next < kFirstMessageArea)
    refuse("the checkpoint record of " + path + " gives no next available record", ErrorNumber::kBadRecordNumber);
  if (posting.activeMessages >= 0) {
    int maximum = checkpointNumber(checkpoint, CheckpointLayout::kMaximumMessages, "maximum number of messages");
    if (maximum > 0 && posting.activeMessages >= maximum)
      refuseFull("the maximum of " + std::to_string(maximum) + " messages is reached in " + path);
  }

  PostedMessage posted{highest < 0 ? 1 : highest + 1, next, 0};
  std::string records = messageRecords(posting.request, posting.letter, posted.number, posting.when, posting.exportMark);
  posted.recordCount = static_cast<int>(records.size() / kRecordSize);
  // The records after the message must still lie below the last record.
  if (next + posted.recordCount > last)
    refuseFull("the message does not fit below the last record (" + std::to_string(last) + ") of " + path);
  if (posting.beforeWriting) posting.beforeWriting(posted, records);

  int64_t offset = int64_t{next - 1} * static_cast<int64_t>(kRecordSize);
  base.writeAt(offset, records);
  if (posting.syncEach) base.sync();

  // The checkpoint last, read again so that columns the board changed
  // meanwhile stay as it left them; one the caller has just read is still
  // as the board left it when only the records' write came between.
  if (posting.syncEach || posting.checkpointAsRead.empty()) {
    checkpoint = base.readAt(0, kRecordSize);
    checkpoint.resize(kRecordSize, '\0');
  }
  putField(checkpoint.data(), CheckpointLayout::kHighestMessageNumber, numberText(posted.number));
  putField(checkpoint.data(), CheckpointLayout::kNextAvailableRecord, numberText(next + posted.recordCount));
  base.writeAt(0, checkpoint);
  if (posting.syncEach) base.sync();
  return posted;
}

PostedMessage postLetter(const MsgformRequest& request, const PostingTime& when) {
  Letter letter = readLetter(request.letterPath);
  const std::string& path = request.messageBasePath;
  std::unique_ptr<File> base;
  try {
    base = fileSystem().open(path, OpenMode::kUpdateExisting);
  } catch (const Failure& failure) {
    refuse("cannot open the message base " + path + " for writing (" + failure.what() + ")");
  }

  try {
    PostedMessage posted = postIntoOpenBase(*base, path, Posting{request, letter, when, false, -1, {}, true, {}});
    base->close();
    return posted;
  } catch (const MsgformError&) {
    throw;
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
