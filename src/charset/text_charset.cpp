// The FTS-5003 names of the character sets the board converts from.
#include "charset/text_charset.h"

#include <string>

#include "common/text.h"

namespace {

struct NamedCharset {
  std::string_view name;  // upper case
  TextCharset charset;
};

// IBMPC is not here: beside it, CODEPAGE names the code page (codepageCounts).
constexpr NamedCharset kChrsIdentifiers[] = {
    {"CP437", TextCharset::kCp437},
    {"ASCII", TextCharset::kCp437},
    {"UTF-8", TextCharset::kUtf8},
    {"LATIN-1", TextCharset::kLatin1},
    {"ISO-8859-1", TextCharset::kLatin1},
    {"CP850", TextCharset::kCp850},
    {"CP866", TextCharset::kCp866},
};

constexpr NamedCharset kCodePages[] = {
    {"437", TextCharset::kCp437},
    {"850", TextCharset::kCp850},
    {"866", TextCharset::kCp866},
};

constexpr std::string_view kIbmPc = "IBMPC";

// The first word of a value, in upper case: the identifier before the level.
std::string firstWord(std::string_view value) {
  size_t start = value.find_first_not_of(' ');
  if (start == std::string_view::npos) return "";
  value.remove_prefix(start);
  return upperCase(value.substr(0, value.find(' ')));
}

template <size_t N>
std::optional<TextCharset> lookUp(const NamedCharset (&names)[N], std::string_view name) {
  for (const NamedCharset& named : names)
    if (named.name == name) return named.charset;
  return std::nullopt;
}

std::optional<TextCharset> codePageNamed(std::string_view codepage) {
  std::string number = firstWord(codepage);
  if (number.rfind("CP", 0) == 0) number.erase(0, 2);
  return lookUp(kCodePages, number);
}

}  // namespace

bool codepageCounts(std::string_view chrs) {
  std::string identifier = firstWord(chrs);
  return identifier.empty() || identifier == kIbmPc;
}

std::optional<TextCharset> charsetNamed(std::string_view chrs, std::string_view codepage) {
  if (!codepageCounts(chrs)) return lookUp(kChrsIdentifiers, firstWord(chrs));
  if (!firstWord(codepage).empty()) return codePageNamed(codepage);
  return TextCharset::kCp437;
}
