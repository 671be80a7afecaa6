// Reading numbers out of texts the way the board's BASIC does, and 16-bit
// arithmetic that fails with overflow (error 6) instead of wrapping.
//
// Every numeric field of TARSIER.CFG, of the checkpoint record, of a message
// header and of an address text is read through these helpers.
#pragma once

#include <cstdint>
#include <string_view>

// The number at the start of the text, as a real number. Leading blanks,
// tabs and line feeds are skipped; then either a decimal number (sign,
// digits, optional fraction, optional exponent with E or D) in which blanks,
// tabs, line feeds and carriage returns are passed over wherever they stand,
// or &H followed by hexadecimal digits, or &O or & followed by octal digits.
// Reading stops at the first character that cannot continue the number; a
// text without a number gives 0. The exponent letter may be of either case.
double numberValue(std::string_view text);

// numberValue rounded to the nearest integer, an exact half to the even
// neighbour. Fails with error 6 when the result lies outside -32768..32767.
int16_t numberFromText(std::string_view text);

// A real number rounded half to even into 16 bits; fails with error 6.
int16_t toInt16(double value);

// a + b and a - b, failing with error 6 when the result leaves 16 bits.
int16_t add16(int16_t a, int16_t b);
int16_t sub16(int16_t a, int16_t b);
