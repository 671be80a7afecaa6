// The letter file that msgform posts, and that Tarsier writes as
// TARSIER.LTR for a return-to-sender letter: line 1 the writer, line 2 the
// subject, every further line the text. Lines end with CR LF; a lone CR or
// a lone LF (a letter written on Linux) also ends a line when a letter is
// read. Both programs read and write the
// file through these.
//
//   letter ::= writer CR LF subject CR LF { textLine CR LF }    (as written)
//   read:      a line ends at CR LF, a lone CR or a lone LF; a missing
//              writer or subject line is empty
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct Letter {
  std::string fromName;
  std::string subject;
  std::vector<std::string> textLines;  // without their line ends
};

// The line end written after every line.
inline constexpr std::string_view kLetterLineEnd = "\r\n";

// The bytes of the letter file: each line followed by CR LF.
std::string letterBytes(const Letter& letter);

// The letter in the bytes of a letter file. Missing lines are empty.
Letter letterFromBytes(std::string_view bytes);
