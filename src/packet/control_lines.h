// The control lines of an exported netmail: the kludge lines at the start
// of its text, each byte 1, a keyword and its value, then CR.
//
//   controlLines ::= msgid [ reply ] [ intl ] [ fmpt ] [ topt ]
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
//
// The lines go in this order; a line the exporter learns to write later
// (a CHRS line naming the text's character set, say) goes after TOPT, in
// appendControlLines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The control lines of the message in hand, in the order above, appended
// to out: the MSGID line of messageHeader.time's serial (which reserves it;
// fails as the file system does), then the addressing lines.
void appendControlLines(std::string& out);

// The MSGID line alone, as appendControlLines writes it.
std::string msgidLine();

// An echomail's MSGID line: the origin as written and a serial reserved
// once for the message (uniqueSerial), the same in each link's copy:
//   01 "MSGID: " origin " " serial CR
std::string echomailMsgidLine(std::string_view origin, int64_t serial);

// The INTL, FMPT and TOPT lines alone, as appendControlLines writes them.
std::string addressingLines();
