// Number reading of texts. The decimal form is gathered into a normalised
// text first and converted by strtod, so long digit runs and large exponents
// are exact to double precision and never overflow while being read.
#include "common/number.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "common/error_number.h"
#include "common/failure.h"

namespace {

bool isLeadingSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Characters passed over anywhere inside a decimal number.
bool isInnerSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexDigitValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Digits of one radix after "&H", "&O" or "&"; stops at the first non-digit.
double radixValue(std::string_view text, size_t pos, int radix) {
  double value = 0;
  for (; pos < text.size(); ++pos) {
    int digit = hexDigitValue(text[pos]);
    if (digit < 0 || digit >= radix) break;
    value = value * radix + digit;
  }
  return value;
}

double ampersandValue(std::string_view text, size_t pos) {
  // pos is just past the "&".
  if (pos < text.size() && (text[pos] == 'H' || text[pos] == 'h')) return radixValue(text, pos + 1, 16);
  if (pos < text.size() && (text[pos] == 'O' || text[pos] == 'o')) return radixValue(text, pos + 1, 8);
  return radixValue(text, pos, 8);
}

// A decimal number begins at a sign, a digit or the point; what is passed
// over inside one (a carriage return) does not start one.
bool startsNumber(std::string_view text, size_t pos) {
  return pos < text.size() && (isDigit(text[pos]) || text[pos] == '+' || text[pos] == '-' || text[pos] == '.');
}

// Reads the decimal form from pos: sign, digits, fraction, exponent, with
// inner blanks passed over. Returns the normalised text for strtod.
std::string decimalText(std::string_view text, size_t pos) {
  std::string out;
  auto skipInner = [&] {
    while (pos < text.size() && isInnerSpace(text[pos])) ++pos;
  };
  auto takeSign = [&] {
    skipInner();
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) out += text[pos++];
  };
  auto takeDigits = [&] {
    bool any = false;
    for (skipInner(); pos < text.size() && isDigit(text[pos]); skipInner()) {
      out += text[pos++];
      any = true;
    }
    return any;
  };
  if (!startsNumber(text, pos)) return "0";
  takeSign();
  bool mantissa = takeDigits();
  if (pos < text.size() && text[pos] == '.') {
    out += text[pos++];
    mantissa = takeDigits() || mantissa;
  }
  if (!mantissa) return "0";
  if (pos < text.size() && (text[pos] == 'E' || text[pos] == 'e' || text[pos] == 'D' || text[pos] == 'd')) {
    ++pos;
    std::string mantissaText = out;
    out += 'e';
    takeSign();
    if (!takeDigits()) return mantissaText;
  }
  return out;
}

// The common case of a whole number (optional sign, at most 15 digits, with
// blanks passed over between them as above, nothing after them that could
// continue the number) read without building the text for strtod; every
// such number is exact in a double. A record count stored as " 3  " is one.
// Returns false for anything else, which the full reading takes.
struct WholeNumber {
  int64_t magnitude = 0;
  bool negative = false;
};

bool plainWholeNumber(std::string_view text, size_t pos, WholeNumber& number) {
  if (pos >= text.size() || !(isDigit(text[pos]) || text[pos] == '+' || text[pos] == '-')) return false;
  if (text[pos] == '+' || text[pos] == '-') number.negative = text[pos++] == '-';
  int digits = 0;
  for (; pos < text.size(); ++pos) {
    char c = text[pos];
    if (isDigit(c)) {
      if (++digits > 15) return false;
      number.magnitude = number.magnitude * 10 + (c - '0');
    } else if (!isInnerSpace(c)) {
      break;
    }
  }
  if (digits == 0) return false;
  if (pos < text.size()) {
    char next = text[pos];
    if (next == '.' || next == 'E' || next == 'e' || next == 'D' || next == 'd') return false;
  }
  return true;
}

size_t afterLeadingSpace(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size() && isLeadingSpace(text[pos])) ++pos;
  return pos;
}

}  // namespace

double numberValue(std::string_view text) {
  size_t pos = afterLeadingSpace(text);
  if (pos < text.size() && text[pos] == '&') return ampersandValue(text, pos + 1);
  if (!startsNumber(text, pos)) return 0;  // a blank field among them
  if (WholeNumber number; plainWholeNumber(text, pos, number)) {
    double value = static_cast<double>(number.magnitude);
    return number.negative ? -value : value;
  }
  std::string normal = decimalText(text, pos);
  return std::strtod(normal.c_str(), nullptr);
}

int16_t toInt16(double value) {
  double rounded = std::nearbyint(value);  // the default rounding mode takes halves to even
  if (!(rounded >= -32768.0 && rounded <= 32767.0)) fail(ErrorNumber::kOverflow, "number outside 16 bits");
  return static_cast<int16_t>(rounded);
}

// A whole number needs no rounding: it is taken as it is.
int16_t numberFromText(std::string_view text) {
  if (WholeNumber number; plainWholeNumber(text, afterLeadingSpace(text), number)) {
    int64_t value = number.negative ? -number.magnitude : number.magnitude;
    if (value < -32768 || value > 32767) fail(ErrorNumber::kOverflow, "number outside 16 bits");
    return static_cast<int16_t>(value);
  }
  return toInt16(numberValue(text));
}

int16_t add16(int16_t a, int16_t b) {
  int sum = int{a} + int{b};
  if (sum < -32768 || sum > 32767) fail(ErrorNumber::kOverflow, "16-bit sum out of range");
  return static_cast<int16_t>(sum);
}

int16_t sub16(int16_t a, int16_t b) {
  int difference = int{a} - int{b};
  if (difference < -32768 || difference > 32767) fail(ErrorNumber::kOverflow, "16-bit difference out of range");
  return static_cast<int16_t>(difference);
}
