// The text of the message just found by the header scan.
#pragma once

#include <string>

extern std::string messageText;        // readMessageText; control lines put in front by writeNetmailPacket

// Appends the message's text records to messageText (every E3h becoming a
// CR) and one more CR. The records are the recordsLeft - 1 records after the
// header at runState.currentRecord; on return currentRecord is the last text
// record read and recordsLeft is 0. A message without text records gives a
// text of one CR. Records past the end of the file read as NULs. Fails with
// 14 when the text would exceed 32767 bytes.
void readMessageText();
