// The code page 437 glyphs: the lower half by hand (iconv passes control
// bytes through as control codes), the upper half through the C library's
// converter (on Windows the system's), built once.
#include "common/cp437.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

#include <array>

namespace {

// Glyphs of the control bytes 00h-1Fh and of 7Fh, which iconv passes
// through as control codes.
constexpr std::array<char32_t, 32> kControlGlyphs = {
    U' ',     U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};
constexpr char32_t kDeleteGlyph = U'\u2302';

std::string utf8(char32_t code) {
  std::string out;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

#ifdef _WIN32
// The upper half of code page 437 through the system's converter.
std::string convertUpperHalf(unsigned char byte) {
  char in = static_cast<char>(byte);
  wchar_t wide[2];
  int units = MultiByteToWideChar(437, MB_ERR_INVALID_CHARS, &in, 1, wide, 2);
  if (units <= 0) return "?";
  char out[8];
  int length = WideCharToMultiByte(CP_UTF8, 0, wide, units, out, sizeof out, nullptr, nullptr);
  if (length <= 0) return "?";
  return std::string(out, static_cast<size_t>(length));
}
#else
// The upper half of code page 437 through the C library's converter.
std::string convertUpperHalf(unsigned char byte) {
  iconv_t converter = iconv_open("UTF-8", "CP437");
  if (converter == reinterpret_cast<iconv_t>(-1)) return "?";
  char in = static_cast<char>(byte);
  char out[8];
  char* inPtr = &in;
  char* outPtr = out;
  size_t inLeft = 1, outLeft = sizeof out;
  size_t done = iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(converter);
  if (done == static_cast<size_t>(-1)) return "?";
  return std::string(out, outPtr);
}
#endif

std::array<std::string, 256> buildGlyphTable() {
  std::array<std::string, 256> table;
  for (int byte = 0; byte < 256; ++byte) {
    if (byte < 32) table[byte] = utf8(kControlGlyphs[byte]);
    else if (byte == 0x7F) table[byte] = utf8(kDeleteGlyph);
    else if (byte < 0x80) table[byte] = std::string(1, static_cast<char>(byte));
    else table[byte] = convertUpperHalf(static_cast<unsigned char>(byte));
  }
  return table;
}

bool isPrintableAscii(char c) { return c >= 0x20 && c < 0x7F; }

// Looks at every byte, with no early way out, which lets the compiler test
// many bytes at once: texts are short and nearly always plain.
bool allPrintableAscii(std::string_view bytes) {
  unsigned char other = 0;
  for (char c : bytes) other |= static_cast<unsigned char>(static_cast<unsigned char>(c) - 0x20) > 0x7E - 0x20;
  return other == 0;
}

}  // namespace

const std::string& cp437Glyph(unsigned char byte) {
  static const std::array<std::string, 256> table = buildGlyphTable();
  return table[byte];
}

void appendCp437Glyphs(std::string& out, std::string_view bytes) {
  if (allPrintableAscii(bytes)) {
    out.append(bytes);
    return;
  }
  for (char c : bytes) {
    if (isPrintableAscii(c)) out += c;
    else out += cp437Glyph(static_cast<unsigned char>(c));
  }
}
