// The conversion to CP437 with the Windows code pages: the text is decoded
// into UTF-16 (a byte that is no character becomes U+FFFD), a character
// beyond U+FFFF becomes one U+FFFD, and the result is encoded in code page
// 437 without best-fit mappings, each character it lacks as
// kMissingCharacter. The Linux form is in cp437_conversion.cpp.
#include "charset/cp437_conversion.h"

#include <windows.h>

namespace {

constexpr UINT kCp437CodePage = 437;
constexpr wchar_t kReplacementCharacter = 0xFFFD;

UINT codePage(TextCharset charset) {
  switch (charset) {
    case TextCharset::kUtf8: return CP_UTF8;
    case TextCharset::kLatin1: return 28591;
    case TextCharset::kCp850: return 850;
    case TextCharset::kCp866: return 866;
    case TextCharset::kCp437: break;
  }
  return kCp437CodePage;
}

bool isHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Each surrogate pair as one U+FFFD: CP437 has no character beyond U+FFFF.
void replaceSurrogatePairs(std::wstring& characters) {
  size_t kept = 0;
  for (size_t i = 0; i < characters.size(); ++i) {
    wchar_t c = characters[i];
    if (isHighSurrogate(c) && i + 1 < characters.size() && isLowSurrogate(characters[i + 1])) {
      c = kReplacementCharacter;
      ++i;
    }
    characters[kept++] = c;
  }
  characters.resize(kept);
}

}  // namespace

std::string inCp437(std::string_view text, TextCharset from) {
  text = text.substr(0, kMostConvertedBytes);
  if (from == TextCharset::kCp437 || text.empty()) return std::string(text);
  // At most one UTF-16 unit for each byte (a 4-byte UTF-8 character gives two).
  const int size = static_cast<int>(text.size());
  std::wstring characters(text.size(), L'\0');
  int decoded = MultiByteToWideChar(codePage(from), 0, text.data(), size, characters.data(), size);
  if (decoded <= 0) return asciiOnly(text);
  characters.resize(static_cast<size_t>(decoded));
  replaceSurrogatePairs(characters);
  std::string out(characters.size(), kMissingCharacter);
  const char missing[] = {kMissingCharacter, '\0'};
  int encoded = WideCharToMultiByte(kCp437CodePage, WC_NO_BEST_FIT_CHARS, characters.data(),
                                    static_cast<int>(characters.size()), out.data(), static_cast<int>(out.size()),
                                    missing, nullptr);
  if (encoded <= 0) return asciiOnly(text);
  out.resize(static_cast<size_t>(encoded));
  return out;
}
