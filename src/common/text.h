// Small helpers over the system's texts: byte strings of single-byte
// characters in which only the letters a-z and A-Z have a case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The longest text the system holds.
inline constexpr size_t kMaxTextLength = 32767;

// The text with a-z turned into A-Z; every other byte unchanged.
std::string upperCase(std::string_view text);

// True when upperCase(text) is upper.
bool equalsInUpperCase(std::string_view text, std::string_view upper);

// The text with its trailing blanks removed (blanks only, not tabs or NULs).
std::string_view trimTrailingBlanks(std::string_view text);

// A number as the console and the log write it: a blank (or "-" when
// negative), the decimal digits, a blank. So 53 gives " 53 ".
std::string numberForm(int64_t number);

// The text cut to width and filled up with blanks to width.
std::string fitToWidth(std::string_view text, size_t width);

// Appends one byte to out, a control byte (00h-1Fh, 7Fh) in caret form:
// ESC as "^[", BEL as "^G", DEL as "^?"; any other byte as it is.
void appendCaretForm(std::string& out, char c);

// The text with every control byte (00h-1Fh, 7Fh) shown in caret form:
// ESC as "^[", BEL as "^G", DEL as "^?". A caller's bytes written this way
// into a file that the sysop views on a terminal cannot drive the terminal.
std::string caretControlBytes(std::string_view text);
// Appends the text to out as caretControlBytes gives it: the runs without a
// control byte in one piece each.
void appendCaretControlBytes(std::string& out, std::string_view text);
