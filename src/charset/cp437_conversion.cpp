// The conversion to CP437 with the C library's iconv: the text is decoded
// into wide characters (UCS-4 in glibc), which are then encoded in CP437,
// so that a byte that is no character and a character CP437 lacks are told
// apart, and each is one kMissingCharacter.
#include "charset/cp437_conversion.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace {

const iconv_t kNoConversion = reinterpret_cast<iconv_t>(-1);
const size_t kIconvFailed = static_cast<size_t>(-1);
constexpr const char* kWideCharacters = "WCHAR_T";

const char* iconvName(TextCharset charset) {
  switch (charset) {
    case TextCharset::kUtf8: return "UTF-8";
    case TextCharset::kLatin1: return "ISO-8859-1";
    case TextCharset::kCp850: return "IBM850";
    case TextCharset::kCp866: return "IBM866";
    case TextCharset::kCp437: break;
  }
  return "IBM437";
}

// A conversion descriptor opened at its first use and kept for the
// process; kNoConversion when the system has no such conversion.
class Conversion {
 public:
  Conversion(const char* to, const char* from) : to_(to), from_(from) {}
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;
  ~Conversion() {
    if (descriptor_ != kNoConversion) iconv_close(descriptor_);
  }
  iconv_t descriptor() {
    if (!opened_) {
      descriptor_ = iconv_open(to_, from_);
      opened_ = true;
    }
    if (descriptor_ != kNoConversion) iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);  // its first state
    return descriptor_;
  }

 private:
  const char* to_;
  const char* from_;
  iconv_t descriptor_ = kNoConversion;
  bool opened_ = false;
};

Conversion& decoderFrom(TextCharset charset) {
  static Conversion utf8(kWideCharacters, iconvName(TextCharset::kUtf8));
  static Conversion latin1(kWideCharacters, iconvName(TextCharset::kLatin1));
  static Conversion cp850(kWideCharacters, iconvName(TextCharset::kCp850));
  static Conversion cp866(kWideCharacters, iconvName(TextCharset::kCp866));
  switch (charset) {
    case TextCharset::kLatin1: return latin1;
    case TextCharset::kCp850: return cp850;
    case TextCharset::kCp866: return cp866;
    case TextCharset::kUtf8:
    case TextCharset::kCp437: break;
  }
  return utf8;
}

Conversion& encoderToCp437() {
  static Conversion cp437(iconvName(TextCharset::kCp437), kWideCharacters);
  return cp437;
}

// The text's characters, each byte that begins none as "?": at most one
// character for each byte.
std::wstring decoded(std::string_view text, iconv_t decoder) {
  std::wstring characters(text.size(), L'\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* out = reinterpret_cast<char*>(characters.data());
  size_t outLeft = characters.size() * sizeof(wchar_t);
  while (inLeft > 0 && iconv(decoder, &in, &inLeft, &out, &outLeft) == kIconvFailed) {
    // EILSEQ: a byte that begins no character; EINVAL: a character cut at
    // the end. Each byte before is a character written, so room is left.
    if ((errno != EILSEQ && errno != EINVAL) || outLeft < sizeof(wchar_t)) break;
    const wchar_t missing = static_cast<unsigned char>(kMissingCharacter);
    std::memcpy(out, &missing, sizeof missing);
    out += sizeof missing;
    outLeft -= sizeof missing;
    if (errno == EINVAL) break;
    ++in;
    --inLeft;
  }
  characters.resize((characters.size() * sizeof(wchar_t) - outLeft) / sizeof(wchar_t));
  return characters;
}

// The characters in CP437, each one it lacks as kMissingCharacter.
std::string encoded(const std::wstring& characters, iconv_t encoder) {
  std::string text(characters.size(), kMissingCharacter);
  char* in = reinterpret_cast<char*>(const_cast<wchar_t*>(characters.data()));
  size_t inLeft = characters.size() * sizeof(wchar_t);
  char* out = text.data();
  size_t outLeft = text.size();
  while (inLeft > 0 && iconv(encoder, &in, &inLeft, &out, &outLeft) == kIconvFailed) {
    if (errno != EILSEQ || outLeft == 0 || inLeft < sizeof(wchar_t)) break;
    *out++ = kMissingCharacter;
    --outLeft;
    in += sizeof(wchar_t);
    inLeft -= sizeof(wchar_t);
  }
  text.resize(text.size() - outLeft);
  return text;
}

}  // namespace

std::string inCp437(std::string_view text, TextCharset from) {
  text = text.substr(0, kMostConvertedBytes);
  if (from == TextCharset::kCp437 || text.empty()) return std::string(text);
  iconv_t decoder = decoderFrom(from).descriptor();
  iconv_t encoder = encoderToCp437().descriptor();
  if (decoder == kNoConversion || encoder == kNoConversion) return asciiOnly(text);
  return encoded(decoded(text, decoder), encoder);
}
