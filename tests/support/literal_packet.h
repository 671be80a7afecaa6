// A literal type-2 packet from another writer, two messages long, for the
// reader's and the viewer's tests.
#pragma once

#include <cstddef>
#include <string>

using namespace std::string_literals;

// A packet from another writer, from 1:234/5 to 2:280/1, written from the
// format byte by byte. Year 1993 in full, month 4 counted from 0 (May),
// product code 1Ah serial 3, password "SECRET".
inline const std::string kHeader =
    "\x05\x00" "\x01\x00" "\xC9\x07" "\x04\x00" "\x07\x00" "\x0E\x00" "\x16\x00" "\x09\x00"
    "\x00\x00" "\x02\x00" "\xEA\x00" "\x18\x01" "\x1A\x03" "SECRET\0\0" "\x01\x00" "\x02\x00"
    "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"s;

// Private and Crash, cost 10; two kludges, an empty line, a CP437 line, and
// a last line without CR.
inline const std::string kMessage1 =
    "\x02\x00" "\x05\x00" "\x01\x00" "\xEA\x00" "\x18\x01" "\x03\x00" "\x0A\x00"
    "07 May 93  14:22:09\0"
    "Jane Sysop\0" "John Caller\0" "Meeting\0"
    "\x01INTL 2:280/1 1:234/5\r" "\x01MSGID: 1:234/5 2c4a1b00\r"
    "Hello there.\r" "\r" "Gr\x81\xE1 Gott\r" "---Tester 1.0\0"s;

// No attributes, an empty subject, one line of text.
inline const std::string kMessage2 =
    "\x02\x00" "\x05\x00" "\x01\x00" "\xEA\x00" "\x18\x01" "\x00\x00" "\x00\x00"
    "08 May 93  09:00:00\0"
    "Bob\0" "Al\0" "\0"
    "No kludges here\r\0"s;

inline const std::string kTerminator = "\0\0"s;
inline const std::string kPacket = kHeader + kMessage1 + kMessage2 + kTerminator;
inline const size_t kMessage2Offset = kHeader.size() + kMessage1.size();
