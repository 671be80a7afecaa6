// The subject a conference message goes out with as echomail.
//
// The board makes the subject of a caller's reply from the message replied
// to: "(R)" and that message's subject as its header holds it, cut to the
// subject field. A message tossed in from the network holds the export
// mark's "*" after its subject (msgbase/export_mark.h), so the board copies
// the mark into every reply to it whose subject has room for it. The mark
// is Tarsier's, never the writer's: a reply's subject ending in "*" goes
// out without it. Every other subject goes out as the board holds it.
#pragma once

#include <string>
#include <string_view>

inline constexpr std::string_view kBoardReplyPrefix = "(R)";

// The board's subject field, trailing blanks and all, as the echomail's
// subject.
std::string echomailSubject(std::string_view boardSubject);
