// The moment a netmail or echomail was written, as the board shows it: the
// packed message's date string turned into a header's time and date.
//
//   dateTime ::= fts0001 | seadog
//   fts0001  ::= day:2 " " month:3 " " year:2 "  " hh ":" mm ":" ss
//                ("07 May 93  12:34:56")
//   seadog   ::= weekday:3 " " day:1..2 " " month:3 " " year:2 " " hh ":" mm
//                ("Fri  7 May 93 12:34"; the seconds read as 00)
//
// Writers differ in the blanks between the parts, a day of one digit or two
// and the month's case; those differences are read alike. A two-digit year
// is read as FidoNet software reads it: 80..99 in the 1900s, 00..79 in the
// 2000s (it decides whether 29 Feb is a date).
#pragma once

#include <optional>
#include <string_view>

#include "msgbase/new_message.h"

// The header's "HH:MM:SS" and "MM-DD-YY" of a packed message's date string;
// nothing when it is neither form or names no real date and time of day
// (31 Apr, 25:00, a month "Foo").
std::optional<PostingTime> writtenPostingTime(std::string_view dateTime);

// The same, or fallback when the date string cannot be read.
PostingTime writtenPostingTime(std::string_view dateTime, const PostingTime& fallback);
