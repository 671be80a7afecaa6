/*
 * Byte-wise text helpers that keep no state between calls. The caret functions build on each
 * other: caretControlBytes passes a new string to appendCaretControlBytes, which scans the text
 * first and goes byte by byte through appendCaretForm only if a control byte turns up.
 */
#include "common/text.h"

#include <algorithm>

std::string upperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Folds only the first argument, so a lower-case letter in upper never matches.
bool equalsInUpperCase(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upper[i]) return false;
  }
  return true;
}

// The result points into the caller's bytes and must not outlive them.
std::string_view trimTrailingBlanks(std::string_view text) {
  size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

std::string numberForm(int64_t number) {
  std::string digits = std::to_string(number < 0 ? -number : number);
  return (number < 0 ? "-" : " ") + digits + " ";
}

std::string fitToWidth(std::string_view text, size_t width) {
  std::string out(width, ' ');
  // Copies at most width bytes; "AB" at width 4 keeps two blanks.
  text.copy(out.data(), width);
  return out;
}

void appendCaretForm(std::string& out, char c) {
  // Where char is signed, bytes from 80h up would otherwise compare as below 20h.
  unsigned char byte = static_cast<unsigned char>(c);
  if (byte < 0x20) {
    out += '^';
    // ESC: 1Bh + 40h = 5Bh, "[".
    out += static_cast<char>(byte + '@');
  } else if (byte == 0x7F) {
    out += "^?";
  } else {
    out += c;
  }
}

namespace {

// Looks at every byte, with no early way out, which lets the compiler test
// many bytes at once: texts are short and nearly always plain.
bool hasControlByte(std::string_view text) {
  unsigned char found = 0;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    found |= (byte < 0x20) | (byte == 0x7F);
  }
  return found != 0;
}

}  // namespace

std::string caretControlBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendCaretControlBytes(out, text);
  return out;
}

void appendCaretControlBytes(std::string& out, std::string_view text) {
  if (!hasControlByte(text)) {
    out.append(text);
    return;
  }
  for (char c : text) appendCaretForm(out, c);
}
