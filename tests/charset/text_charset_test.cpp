// The character set a text's CHRS and CODEPAGE lines name.
#include "charset/text_charset.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(CharsetNamed, Table) {
  struct Case {
    const char* chrs;
    const char* codepage;
    std::optional<TextCharset> charset;
  };
  const Case cases[] = {
      {"", "", TextCharset::kCp437},
      {"CP437 2", "", TextCharset::kCp437},
      {"IBMPC 2", "", TextCharset::kCp437},
      {"ASCII 1", "", TextCharset::kCp437},
      {"UTF-8 4", "", TextCharset::kUtf8},
      {"utf-8 4", "", TextCharset::kUtf8},
      {"LATIN-1 2", "", TextCharset::kLatin1},
      {"ISO-8859-1 2", "", TextCharset::kLatin1},
      {"CP850 2", "", TextCharset::kCp850},
      {"CP866 2", "", TextCharset::kCp866},
      {"  CP866", "", TextCharset::kCp866},
      {"", "866", TextCharset::kCp866},
      {"", "850", TextCharset::kCp850},
      {"", "CP866", TextCharset::kCp866},
      {"", "437", TextCharset::kCp437},
      {"IBMPC 2", "866", TextCharset::kCp866},
      {"CP437 2", "866", TextCharset::kCp437},
      {"UTF-8 4", "866", TextCharset::kUtf8},
      {"CP1251 2", "", std::nullopt},
      {"KOI8-R 2", "", std::nullopt},
      {"UTF-8X 4", "", std::nullopt},
      {"", "1251", std::nullopt},
      {"IBMPC 2", "1251", std::nullopt},
      {"CP1251 2", "866", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("CHRS ") + c.chrs + ", CODEPAGE " + c.codepage);
    EXPECT_EQ(charsetNamed(c.chrs, c.codepage), c.charset);
  }
}

}  // namespace
