// Fuzzes msgform's posting: a fuzzed letter file posted into a fuzzed
// message base with a fuzzed command line.
//
// input     ::= [arguments kArgumentsEnd] (letter kSeparator messageBase | messageBase)
// arguments ::= (argument (LF | NUL))* argument
//
// Without kArgumentsEnd the command line posts LETTER.TXT into MAINM.DEF;
// without kSeparator a fixed letter is posted. An argument ends at a line
// feed or a NUL, as no argument of a real command line holds a NUL.
//
// Each input runs in a fresh directory made the current one, holding
// LETTER.TXT and MAINM.DEF, on the real file system confined to that
// directory. msgform ends with 0 or 1 only. When it refuses (1), with one
// line on its error stream, every file is as it was. When it posts (0), only
// the message base named by /MSG: changes: in front of the old next
// available record only the checkpoint's highest message number and next
// available record, behind the new message nothing; Tarsier's own record
// layer then reads an active header at the old next available record whose
// record count moves the next available record exactly, with the new
// message number, and the records hold the letter as the board lays it out.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "board/board_lock.h"
#include "common/failure.h"
#include "common/file_system.h"
#include "common/number.h"
#include "common/text.h"
#include "confined_directory.h"
#include "fuzz_support.h"
#include "msgbase/header_reading.h"
#include "msgbase/message_file.h"
#include "msgbase/record_layout.h"
#include "msgform/letter_posting.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kArgumentsEnd = "\n=== LETTER.TXT ===\n";
constexpr std::string_view kSeparator = "\n=== MAINM.DEF ===\n";

const std::vector<std::string> kDefaultArguments = {"/LTR:LETTER.TXT", "/MSG:MAINM.DEF", "/TO:Jane", "Sysop"};
constexpr std::string_view kDefaultLetter =
    "John Caller\r\n1:234/5\r\nHello Jane,\r\n\r\nthe club meets on Friday.\r\n";

std::vector<std::string> splitArguments(std::string_view text) {
  std::vector<std::string> arguments;
  for (;;) {
    size_t end = text.find_first_of(std::string_view("\n\0", 2));
    arguments.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) return arguments;
    text.remove_prefix(end + 1);
  }
}

bool asksForHelpOrVersion(const std::vector<std::string>& arguments) {
  return arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h" || arguments[0] == "--version");
}

// Every regular file in the current directory, by name.
// The files of the board directory but the board lock, which msgform takes
// for its posting and, like every program of the board, leaves in place.
std::map<std::string, std::string> directoryContents() {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::directory_iterator(".")) {
    std::string name = entry.path().filename().string();
    if (name == kBoardLockName) continue;
    contents[name] = entry.is_regular_file() ? readWholeFile(entry.path().string()) : "<other>";
  }
  return contents;
}

int checkpointNumber(std::string_view checkpoint, const RecordField& field) {
  return numberFromText(field.in(checkpoint));
}

// A checkpoint number field as msgform writes it: a blank, the digits, blanks.
std::string checkpointField(int value, const RecordField& field) {
  return fitToWidth(" " + std::to_string(value), field.width);
}

// The lines of a letter file: each ends with CR LF or a lone CR.
std::vector<std::string> letterLines(std::string_view bytes) {
  std::vector<std::string> lines;
  while (!bytes.empty()) {
    size_t end = bytes.find_first_of("\r\n");
    lines.emplace_back(bytes.substr(0, end));
    if (end == std::string_view::npos) break;
    bool carriageReturn = bytes[end] == '\r';
    bytes.remove_prefix(end + 1);
    if (carriageReturn && !bytes.empty() && bytes[0] == '\n') bytes.remove_prefix(1);
  }
  lines.resize(std::max<size_t>(lines.size(), 2));
  return lines;
}

// The posted message base against the one before, for the letter file's
// content.
void checkPosted(const MsgformRequest& request, std::string_view letter, const std::string& before,
                 const std::string& after) {
  std::string oldCheckpoint = before.substr(0, kRecordSize);
  oldCheckpoint.resize(kRecordSize, '\0');  // past the end reads as NULs
  std::string newCheckpoint = after.substr(0, kRecordSize);
  newCheckpoint.resize(kRecordSize, '\0');
  int highest = checkpointNumber(oldCheckpoint, CheckpointLayout::kHighestMessageNumber);
  int next = checkpointNumber(oldCheckpoint, CheckpointLayout::kNextAvailableRecord);
  int last = checkpointNumber(oldCheckpoint, CheckpointLayout::kMessageEndRecord);
  int number = std::max(highest, 0) + 1;
  FUZZ_CHECK(number <= 9999 && next >= 2, "a post has a message number and a record to go to");
  FUZZ_CHECK(CheckpointLayout::kHighestMessageNumber.in(newCheckpoint) ==
                 checkpointField(number, CheckpointLayout::kHighestMessageNumber),
             "the checkpoint's highest message number is the new message's");
  int newNext = checkpointNumber(newCheckpoint, CheckpointLayout::kNextAvailableRecord);
  FUZZ_CHECK(CheckpointLayout::kNextAvailableRecord.in(newCheckpoint) ==
                 checkpointField(newNext, CheckpointLayout::kNextAvailableRecord),
             "the next available record is written over its whole width");
  FUZZ_CHECK(newNext > next && newNext <= last, "the message lies below the last record");

  // In front of the message: the checkpoint's two fields only, and a gap
  // that the message base did not reach reads as NULs.
  size_t messageStart = static_cast<size_t>(next - 1) * kRecordSize;
  size_t messageEnd = static_cast<size_t>(newNext - 1) * kRecordSize;
  FUZZ_CHECK(after.size() == std::max(before.size(), messageEnd), "the file grows by the message at most");
  auto inField = [](const RecordField& field, size_t i) { return field.offset <= i && i < field.offset + field.width; };
  for (size_t i = 0; i < messageStart; ++i) {
    if (inField(CheckpointLayout::kHighestMessageNumber, i) || inField(CheckpointLayout::kNextAvailableRecord, i))
      continue;
    FUZZ_CHECK(after[i] == (i < before.size() ? before[i] : '\0'), "in front of the message nothing else changes");
  }
  FUZZ_CHECK(before.size() <= messageEnd || after.compare(messageEnd, std::string::npos, before, messageEnd) == 0,
             "behind the message nothing changes");

  // The new header as the export reads it.
  MessageHeader messageHeader;
  {
    MessageFile base(request.messageBasePath, posixFileSystem().open(request.messageBasePath, OpenMode::kReadOnly));
    readHeaderFields(base.readRecord(next), messageHeader);
    base.close();
  }
  FUZZ_CHECK(messageHeader.activeFlag == std::string(1, HeaderLayout::kActive), "the new header is active");
  FUZZ_CHECK(toInt16(next + numberValue(messageHeader.recordCount)) == newNext,
             "the header's record count moves the next available record exactly");
  FUZZ_CHECK(numberValue(messageHeader.number) == number, "the header holds the new message number");
  std::string toName = upperCase(request.toName).substr(0, HeaderLayout::kToName.width);
  FUZZ_CHECK(messageHeader.toName == trimTrailingBlanks(toName), "the addressee in upper case");
  FUZZ_CHECK((messageHeader.status == "*") == request.privateMessage, "a private letter has status \"*\"");

  // The letter: the writer in upper case, the subject, each text line ended
  // with E3h and the last record filled up with blanks.
  std::vector<std::string> lines = letterLines(letter);
  std::string fromName = upperCase(lines[0]).substr(0, HeaderLayout::kFromName.width);
  FUZZ_CHECK(messageHeader.fromName == trimTrailingBlanks(fromName), "the writer in upper case");
  FUZZ_CHECK(messageHeader.subject == fitToWidth(lines[1], HeaderLayout::kSubject.width), "the letter's subject");
  std::string text;
  for (size_t i = 2; i < lines.size(); ++i) text += lines[i] + HeaderLayout::kLineEnd;
  size_t textRecords = messageEnd / kRecordSize - messageStart / kRecordSize - 1;
  FUZZ_CHECK(textRecords == (text.size() + kRecordSize - 1) / kRecordSize,
             "the text takes as many records as it needs");
  text.resize(textRecords * kRecordSize, ' ');
  FUZZ_CHECK(after.compare(messageStart + kRecordSize, text.size(), text) == 0,
             "the text records hold the letter's lines");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> arguments = kDefaultArguments;
  if (size_t end = input.find(kArgumentsEnd); end != std::string_view::npos) {
    arguments = splitArguments(input.substr(0, end));
    input.remove_prefix(end + kArgumentsEnd.size());
  }
  std::string_view letter = kDefaultLetter;
  std::string_view messageBase = input;
  if (size_t split = input.find(kSeparator); split != std::string_view::npos) {
    letter = input.substr(0, split);
    messageBase = input.substr(split + kSeparator.size());
  }

  static const std::string startDirectory = fs::current_path().string();
  fs::path scratch = freshScratchDirectory();
  writeFile(scratch / "LETTER.TXT", letter);
  writeFile(scratch / "MAINM.DEF", messageBase);
  if (chdir(scratch.c_str()) != 0) std::abort();
  std::map<std::string, std::string> before = directoryContents();

  static ConfinedFileSystem confined;
  setFileSystem(&confined);
  freshRun();
  std::ostringstream out, errors;
  int status = runMsgform(arguments, out, errors);
  setFileSystem(nullptr);

  FUZZ_CHECK(status == 0 || status == 1 || status == 2, "msgform exits with 0, 1 or 2");
  std::map<std::string, std::string> after = directoryContents();
  bool helpOrVersion = asksForHelpOrVersion(arguments);
  FUZZ_CHECK(out.str().empty() != helpOrVersion, "only --help and --version write to the output");
  if (status == 2) {
    FUZZ_CHECK(errors.str().find("Usage: msgform ") != std::string::npos, "a command line not understood gets the usage");
    FUZZ_CHECK(after == before, "a refusal leaves every file as it was");
  } else if (status == 1) {
    std::string error = errors.str();
    FUZZ_CHECK(error.substr(0, 9) == "msgform: " && error.find_first_of("\r\n") == error.size() - 1,
               "a refusal writes one line to the error stream");
    FUZZ_CHECK(after == before, "a refusal leaves every file as it was");
  } else if (helpOrVersion) {
    FUZZ_CHECK(after == before, "--help and --version change nothing");
  } else {
    FUZZ_CHECK(errors.str().empty(), "a post writes nothing to the error stream");
    MsgformRequest request = parseMsgformArguments(arguments);
    std::string posted, letterFile;
    FUZZ_CHECK(after.size() == before.size(), "a post makes no file and removes none");
    for (const auto& [name, bytes] : before) {
      std::error_code ignored;
      if (fs::equivalent(name, request.letterPath, ignored)) letterFile = name;
      if (fs::equivalent(name, request.messageBasePath, ignored)) {
        posted = name;
        continue;
      }
      FUZZ_CHECK(after.count(name) && after.at(name) == bytes, "a post changes the message base only");
    }
    FUZZ_CHECK(!posted.empty() && !letterFile.empty(), "a post reads an existing letter into an existing message base");
    checkPosted(request, before.at(letterFile), before.at(posted), after.at(posted));
  }
  freshRun();

  if (chdir(startDirectory.c_str()) != 0) std::abort();
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return 0;
}
