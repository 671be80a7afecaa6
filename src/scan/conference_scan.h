// The scan of a conference's message file (NAMEM.DEF, in MAINM.DEF's
// format) for its echomail: header after header from the checkpoint's
// first message record up to its next available record.
#pragma once

#include <string>

#include "msgbase/message_file.h"
#include "msgbase/message_header.h"

struct ConferenceMessage {
  int record = 0;        // its header record
  int number = 0;        // its message number
  int records = 0;       // its records, the header included
  MessageHeader header;  // the names without trailing blanks
  std::string text;      // readConferenceText: every E3h a CR, then one more CR
};

// True when the caller wrote it for everyone to read: neither the status
// "*" nor the password "^READ^" of a private message, nor a password of its
// own ("!" and the word a reader must know, as the board writes a
// password-protected message).
bool isPublicMessage(const MessageHeader& header);

// True when the message came in from FidoNet rather than from a caller of
// the board: it carries the export mark (as tarsier-toss posts what it
// tosses), or its text holds an echomail's origin line (" * Origin: " at
// the start of a line), which a tossed echomail keeps.
bool cameFromTheNetwork(const ConferenceMessage& message);

class ConferenceScan {
 public:
  // Reads the checkpoint record of the open file. Fails with 6 when a
  // record number does not fit into 16 bits.
  explicit ConferenceScan(MessageFile& file);

  // The checkpoint's highest message number.
  int highestNumber() const { return highest_; }

  // The next active message's header; false at the end of the message data
  // (the next available record, a record whose active flag is a blank or a
  // NUL, a header that counts no records, or the end of the file). Killed
  // messages are passed over.
  bool next(ConferenceMessage& message);

  // The text records of the message that next gave last.
  void readText(ConferenceMessage& message);

 private:
  MessageFile& file_;
  int highest_ = 0;
  int record_ = 0;
  int end_ = 0;
};
