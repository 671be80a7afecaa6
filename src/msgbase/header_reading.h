// Reading header records: the fields of a header, whether a record is a
// header at all, and where a reply's subject sends it.
#pragma once

#include <string>
#include <string_view>

#include "msgbase/message_header.h"

// The header record's fields into header (the names without their trailing
// blanks). A field of the same width as before keeps its string's room.
void readHeaderFields(std::string_view record, MessageHeader& header);

// True when a record is plainly a message header (active or killed, with a
// time and a date where the board writes them), so that it cannot be text
// of the message before it.
bool looksLikeHeader(std::string_view record);

// The board's R)eply puts "(R)" in front of the subject of the message
// replied to and cuts the result at the subject's 25 characters. A reply to
// a tossed netmail, whose subject is its sender's address with the export
// mark, therefore reads "(R)1:234/10*".
inline constexpr std::string_view kReplyMark = "(R)";

// The destination of a reply subject: the full zone:net/node[.point] address
// behind "(R)" (digits only, each number within 16 bits, the zone at least
// 1), followed by nothing but one "*" and blanks. An address that runs up to
// the subject's last column may have been cut by the board and is not taken.
// Empty for every other subject.
std::string replyDestination(std::string_view subject);
