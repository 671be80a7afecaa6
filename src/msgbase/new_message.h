// A new message as the board writes one into its message file: the header
// record (msgbase/message_header.h), then the text records, each line
// ended with E3h, the last record filled up with blanks.
#pragma once

#include <string>
#include <vector>

#include "common/error_number.h"
#include "common/failure.h"
#include "msgbase/message_header.h"

// The moment of posting as the board writes it into a header.
struct PostingTime {
  std::string time;  // HH:MM:SS
  std::string date;  // MM-DD-YY
};

// The local time now.
PostingTime localPostingTime();

// What a new message says. The names go into the header in upper case, as
// the board stores them.
struct NewMessage {
  std::string fromName;
  std::string toName;
  std::string subject;
  std::vector<std::string> textLines;
  PostingTime when;
  bool privateMessage = false;  // "*" status and the "^READ^" password
  // Tarsier's export mark on the header (msgbase/export_mark.h), as for
  // netmail that came in and must never go out again.
  bool exportMark = false;
};

// Where an appended message went.
struct PostedMessage {
  int number = 0;       // its message number
  int firstRecord = 0;  // the record of its header
  int recordCount = 0;  // its records, header included
};

// Why a message was not appended, the message file as it was: 61 the
// message file is full, 63 its checkpoint record is unusable, 5 the
// message has more records than a header can count.
struct AppendRefusal : Failure {
  enum class Kind { kFull, kCheckpointUnusable, kTooLong };
  AppendRefusal(Kind refused, const std::string& reason) : Failure(numberOf(refused), reason), kind(refused) {}
  Kind kind;

 private:
  static int16_t numberOf(Kind refused) {
    switch (refused) {
      case Kind::kFull: return ErrorNumber::kDiskFull;
      case Kind::kCheckpointUnusable: return ErrorNumber::kBadRecordNumber;
      case Kind::kTooLong: break;
    }
    return ErrorNumber::kIllegalFunctionCall;
  }
};

// The message's records with the given message number. Fails with
// AppendRefusal (kTooLong) when its records are more than the header's
// count field can hold.
std::string messageRecords(const NewMessage& message, int number);
// The same records appended to out (its room kept); out is as it was when
// it fails.
void appendMessageRecords(const NewMessage& message, int number, std::string& out);
