// msgform: posting a letter file as a message in an RBBS-PC message base,
// the way the board itself posts one. Tarsier starts it in RTS mode to send
// a return-to-sender letter; sysops use it to post netmail by hand (a letter
// whose subject is a FidoNet address is netmail like any other).
//
// The letter file: msgform/letter_file.h.
//
// Posting reads the checkpoint record, takes the next message number, writes
// the header and the text records at the next available record, and only
// then updates the checkpoint (highest message number, next available
// record), so a crash half-way leaves an unlisted message rather than a
// listed one of blank records. Every refusal comes before the first write:
// a refused letter leaves the message base as it was.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/error_number.h"
#include "common/failure.h"
#include "common/file_system.h"
#include "msgform/letter_file.h"

// The command line: /LTR:file /MSG:msgbase [/PRI] [/NET] /TO:name...
struct MsgformRequest {
  std::string letterPath;       // /LTR:
  std::string messageBasePath;  // /MSG:
  bool privateMessage = false;  // /PRI: "*" status and the "^READ^" password
  bool netmail = false;         // /NET: a letter to a caller; stored like any other
  std::string toName;           // /TO: and every argument after it, joined with one blank
};

// Why msgform did not post: one line for standard error. It is a Failure,
// so a program that posts through this layer (tarsier-toss) reports it
// under its stage like any other; the number says what kind of refusal:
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

// The moment of posting as the board writes it into a header.
struct PostingTime {
  std::string time;  // HH:MM:SS
  std::string date;  // MM-DD-YY
};

// The local time now.
PostingTime localPostingTime();

// Where a posted message went.
struct PostedMessage {
  int number = 0;       // its message number
  int firstRecord = 0;  // the record of its header
  int recordCount = 0;  // its records, header included
};

// The message's records as the board writes them: the header record with
// the given number, then the text, each line ended with E3h, the last
// record filled up with blanks. With exportMark the header carries
// Tarsier's export mark (a "." in the time field, a "*" after the subject),
// as for netmail that came in and must never go out again.
std::string messageRecords(const MsgformRequest& request, const Letter& letter, int number,
                           const PostingTime& when, bool exportMark = false);

// One message to post into a message base that is already open.
struct Posting {
  const MsgformRequest& request;
  const Letter& letter;
  PostingTime when;
  bool exportMark = false;
  // The active messages in the base, checked against the checkpoint's
  // maximum number of messages; negative: not checked.
  int activeMessages = -1;
  // Called with where the message will go and its records once that is
  // known and before anything is written (tarsier-toss journals it first).
  std::function<void(const PostedMessage&, std::string_view records)> beforeWriting;
  // False: nothing is synced, the caller puts the base on disk (tarsier-toss
  // does so once for a batch of messages).
  bool syncEach = true;
  // The checkpoint record as the caller has just read it (tarsier-toss,
  // with the node records); empty: read here. Without syncEach it is also
  // the one the checkpoint's update goes into: only the records' write
  // comes between.
  std::string_view checkpointAsRead;
};

// Posts one message into the open message base at path, the way postLetter
// does after opening it: the checkpoint read, the records written and
// synced, then the checkpoint updated and synced (with syncEach; without,
// the same writes in the same order, neither synced). Fails with MsgformError
// 61, having written nothing, when number 9999 has been reached, the
// maximum number of messages is reached or the message does not fit below
// the last record; with 63 when the checkpoint gives no next available
// record or holds a number beyond 16 bits; as the file system fails.
PostedMessage postIntoOpenBase(File& base, const std::string& path, const Posting& posting);

// The active messages of an open message base, counted once by walking the
// headers from the checkpoint's first message record to its next available
// record. Fails as the file system fails.
int countActiveMessages(File& base);

// Posts the letter into the message base. Fails with MsgformError, having
// written nothing, when the letter cannot be read, the message base cannot
// be opened for writing, message number 9999 has been reached, or the
// message would not fit below the checkpoint's last record; and when a
// write fails.
PostedMessage postLetter(const MsgformRequest& request, const PostingTime& when);

// The whole program: returns 0 when the message was written; otherwise
// writes one line to errors and returns 1.
int runMsgform(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors);
