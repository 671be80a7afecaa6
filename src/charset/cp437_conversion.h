// A text in another character set turned into the board's, code page 437,
// character by character, with the system's conversion: the C library's
// iconv on Linux, the Windows code pages on Windows
// (cp437_conversion_windows.cpp). Neither needs a table of ours.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "charset/text_charset.h"

// The character CP437 lacks becomes, and so does a byte that is no
// character of the text's set (broken UTF-8).
inline constexpr char kMissingCharacter = '?';

// The most bytes of a text converted; the rest is left out. Far above the
// bounds of a message's text and fields.
inline constexpr size_t kMostConvertedBytes = 1 << 24;

// The text, written in from, in CP437: each character CP437 has as its
// byte, each other one, a character beyond U+FFFF included, as one
// kMissingCharacter, and each byte that begins no character of from (a
// UTF-8 character cut at the end of the text counts as one) as one
// kMissingCharacter too. A CP437 text comes back as it is. The control
// bytes (00h..1Fh, 7Fh), CR and LF keep their place, so control lines and
// line ends stay where they were. Never longer than the text; never a
// failure: where the system cannot convert from (iconv without its
// character set modules), ASCII passes and every other byte becomes
// kMissingCharacter.
//
// The systems agree on every character that CP437 has; how many
// kMissingCharacter a broken UTF-8 sequence of two or more bytes gives may
// differ: Windows gives one for each broken sequence, iconv one for each
// byte.
std::string inCp437(std::string_view text, TextCharset from);

// The text as inCp437 gives it where the system cannot convert: ASCII as
// it is, every other byte kMissingCharacter.
inline std::string asciiOnly(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (static_cast<unsigned char>(c) >= 0x80) c = kMissingCharacter;
  return out;
}
