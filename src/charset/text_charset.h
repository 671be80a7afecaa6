// The character sets a FidoNet message's text is written in, as its CHRS or
// CODEPAGE control line names them (FTS-5003), and the board's own, code
// page 437, in which RBBS-PC stores and shows every message:
//
//   chrs     ::= 01 "CHRS: " identifier " " level CR     "CHRS: UTF-8 4"
//   codepage ::= 01 "CODEPAGE: " number CR               "CODEPAGE: 866"
//
// The identifiers known here, in any case:
//   CP437, IBMPC, ASCII        the board's own: nothing to convert
//   UTF-8                      Unicode, level 4
//   LATIN-1, ISO-8859-1        ISO 8859-1
//   CP850                      code page 850, DOS Western Europe
//   CP866                      code page 866, DOS Cyrillic
// CODEPAGE names a DOS code page by its number (437, 850 or 866 here, "CP"
// in front allowed). It counts where no CHRS line is, and beside
// "CHRS: IBMPC", which says only that the text is in a PC code page.
#pragma once

#include <optional>
#include <string_view>

enum class TextCharset {
  kCp437,  // the board's, and every text that names none
  kUtf8,
  kLatin1,
  kCp850,
  kCp866,
};

// True when a text's CODEPAGE line, if it has one, names its character
// set: its CHRS value (as below) is empty or says IBMPC.
bool codepageCounts(std::string_view chrs);

// The character set that a text's CHRS and CODEPAGE values name (each as
// written after its keyword, empty when the text has no such line): CP437
// when neither is there, nullopt when the one that counts names a
// character set not known here.
std::optional<TextCharset> charsetNamed(std::string_view chrs, std::string_view codepage);
