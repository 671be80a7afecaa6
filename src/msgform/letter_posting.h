// msgform: posting a letter file as a message in an RBBS-PC message base,
// the way the board itself posts one. Tarsier starts it in RTS mode to send
// a return-to-sender letter; sysops use it to post netmail by hand (a letter
// whose subject is a FidoNet address is netmail like any other).
//
// The letter file: msgform/letter_file.h.
//
// The posting itself is the message file's append (msgbase/message_file.h),
// synced in its safe order: the records first, then the checkpoint. Every
// refusal comes before the first write: a refused letter leaves the message
// base as it was.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/error_number.h"
#include "common/failure.h"
#include "msgbase/new_message.h"
#include "msgform/letter_file.h"

// The command line: /LTR:file /MSG:msgbase [/PRI] [/NET] /TO:name...
struct MsgformRequest {
  std::string letterPath;       // /LTR:
  std::string messageBasePath;  // /MSG:
  bool privateMessage = false;  // /PRI: "*" status and the "^READ^" password
  bool netmail = false;         // /NET: a letter to a caller; stored like any other
  std::string toName;           // /TO: and every argument after it, joined with one blank
};

// Why msgform did not post: one line for standard error. It is a Failure;
// the number says what kind of refusal:
// 61 the message base is full, 63 its checkpoint record is unusable, 5 for
// everything else (a bad command line, a letter that cannot be read).
struct MsgformError : Failure {
  explicit MsgformError(const std::string& reason, int16_t number = ErrorNumber::kIllegalFunctionCall)
      : Failure(number, reason) {}
};

// A command line that msgform cannot read: the program answers it with its
// usage and exit status 2.
struct MsgformUsageError : MsgformError {
  using MsgformError::MsgformError;
};

// Reads the command line (switches in any case). Every argument after /TO:
// belongs to the name, as a shell splits a name with blanks. Fails with
// MsgformUsageError on an unknown argument or a missing /LTR:, /MSG: or
// /TO:.
MsgformRequest parseMsgformArguments(const std::vector<std::string>& arguments);


// The letter file read whole. Fails with MsgformError when it is missing or
// cannot be read.
Letter readLetter(const std::string& path);

// The letter as a new message of the message file (msgbase/new_message.h):
// the writer and the subject from the letter, the addressee from the
// command line, private with /PRI.
NewMessage letterMessage(const MsgformRequest& request, const Letter& letter, const PostingTime& when);

// Posts the letter into the message base. Fails with MsgformError, having
// written nothing, when the letter cannot be read, the message base cannot
// be opened for writing, message number 9999 has been reached, or the
// message would not fit below the checkpoint's last record; and when a
// write fails.
PostedMessage postLetter(const MsgformRequest& request, const PostingTime& when);

// The whole program: returns 0 when the message was written; otherwise
// writes one line to errors and returns 1.
int runMsgform(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors);
