// The control lines of an exported netmail: the kludge lines at the start
// of its text, each byte 1, a keyword and its value, then CR.
//
//   controlLines ::= msgid [ reply ] [ intl ] [ fmpt ] [ topt ] chrs
//   msgid ::= 01 "MSGID: " origin " " serial CR
//             origin: originAddressText as held, point included;
//             serial: upper-case hex, no leading zeros (msgid_serials.h)
//   reply ::= 01 "REPLY: " msgid CR  the MSGID of the tossed message that
//             the netmail answers, as the history keeps it (packet/reply_thread.h)
//   intl  ::= 01 "INTL " destination " " origin CR
//             between zones or with INTL 1: both addresses as written, each
//             up to its first ".", trailing blanks dropped; routed mail:
//             always, both nodes as parsed (zone:net/node), since the
//             uplink's tosser forwards it by this line
//   fmpt  ::= 01 "FMPT " point CR    the origin's point, when not 0
//   topt  ::= 01 "TOPT " point CR    the destination's point, when not 0
//   chrs  ::= 01 "CHRS: CP437 2" CR   the text's character set (FTS-5003):
//             the board's, code page 437, 8 bits
//
// The lines go in this order; REPLY follows the MSGID it answers with, as
// FTS-0009 has it, and a line the exporter learns to write later goes
// after CHRS, in appendControlLines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The control lines of the message in hand, in the order above, appended
// to out: the MSGID line of messageHeader.time's serial (which reserves it;
// fails as the file system does), then the addressing lines and the CHRS line.
void appendControlLines(std::string& out);

// The MSGID line alone, as appendControlLines writes it.
std::string msgidLine();

// The REPLY line naming the MSGID of the message answered, netmail's or
// echomail's: 01 "REPLY: " msgid CR; empty for an empty MSGID.
std::string replyLine(std::string_view msgid);

// An echomail's MSGID line: the origin as written and a serial reserved
// once for the message (uniqueSerial), the same in each link's copy:
//   01 "MSGID: " origin " " serial CR
std::string echomailMsgidLine(std::string_view origin, int64_t serial);

// The CHRS line of every exported message, netmail and echomail: the
// board's texts are code page 437.
inline constexpr std::string_view kChrsLine = "\x01" "CHRS: CP437 2\r";

// The INTL, FMPT and TOPT lines alone, as appendControlLines writes them.
std::string addressingLines();
