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

#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "msgform/letter_file.h"

// The command line: /LTR:file /MSG:msgbase [/PRI] [/NET] /TO:name...
struct MsgformRequest {
  std::string letterPath;       // /LTR:
  std::string messageBasePath;  // /MSG:
  bool privateMessage = false;  // /PRI: "*" status and the "^READ^" password
  bool netmail = false;         // /NET: a letter to a caller; stored like any other
  std::string toName;           // /TO: and every argument after it, joined with one blank
};

// Why msgform did not post: one line for standard error.
struct MsgformError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads the command line (switches in any case). Every argument after /TO:
// belongs to the name, as a shell splits a name with blanks. Fails with
// MsgformError on an unknown argument or a missing /LTR:, /MSG: or /TO:.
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
// record filled up with blanks.
std::string messageRecords(const MsgformRequest& request, const Letter& letter, int number,
                           const PostingTime& when);

// Posts the letter into the message base. Fails with MsgformError, having
// written nothing, when the letter cannot be read, the message base cannot
// be opened for writing, message number 9999 has been reached, or the
// message would not fit below the checkpoint's last record; and when a
// write fails.
PostedMessage postLetter(const MsgformRequest& request, const PostingTime& when);

// The whole program: returns 0 when the message was written; otherwise
// writes one line to errors and returns 1.
int runMsgform(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors);
