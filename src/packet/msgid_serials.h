// The MSGID serials and their store, TARSIER.MID in the board directory:
// the last serial reserved by any run, so that no serial is given twice,
// across runs as within one.
//
//   TARSIER.MID ::= serial CR LF
//   serial      ::= 8 upper-case hex digits: the last serial reserved
//
// A missing file, or one that does not begin with hex digits, counts as
// serial 0. A run reserves serials in blocks of 4096 and writes the block's
// last serial (open, read, write, sync, close) before it gives the first of
// them: a run that is killed skips the rest of its block.
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr std::string_view kMsgidSerialFileName = "TARSIER.MID";

// The time base of a serial: the seconds from 1970 to 1999 plus the time of
// day in the time field (HH:MM:SS, each part read as the board's BASIC reads
// a number).
int64_t timeSerial(std::string_view time);

// A serial no run has given before: the time base when it is past every
// serial given so far, else the next unused one. Reserves a new block in
// TARSIER.MID when the run's block is used up; fails as the file system does.
int64_t uniqueSerial(int64_t fromTime);
