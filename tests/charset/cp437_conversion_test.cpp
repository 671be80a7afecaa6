// Texts in UTF-8, ISO 8859-1, CP850 and CP866 in the board's CP437: the
// characters CP437 has, the ones it lacks, broken UTF-8, control bytes and
// line ends, and the bound. The cases hold where glibc's iconv and the
// Windows code pages agree (cp437_conversion.h says where they differ).
#include "charset/cp437_conversion.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  const char* what;
  TextCharset from;
  std::string text;
  std::string cp437;
};

const Case kCases[] = {
    {"UTF-8 umlauts and sharp s", TextCharset::kUtf8, "Gr\xC3\xBC\xC3\x9F" "e aus M\xC3\xBCnchen",
     "Gr\x81\xE1" "e aus M\x81nchen"},
    {"UTF-8 accents, pound, degree, one half", TextCharset::kUtf8, "caf\xC3\xA9 ni\xC3\xB1o \xC2\xA3" "5 20\xC2\xB0 \xC2\xBD",
     "caf\x82 ni\xA4o \x9C" "5 20\xF8 \xAB"},
    {"UTF-8 box drawing and shades", TextCharset::kUtf8, "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\xE2\x96\x91",
     "\xC9\xCD\xBB\xB0"},
    {"UTF-8 Cyrillic: one ? each", TextCharset::kUtf8, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.",
     "??????."},
    {"UTF-8 euro sign and CJK", TextCharset::kUtf8, "5 \xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC", "5 ? ??"},
    {"UTF-8 beyond U+FFFF: one ?", TextCharset::kUtf8, "ok \xF0\x9F\x98\x80 ok", "ok ? ok"},
    {"UTF-8 stray bytes", TextCharset::kUtf8, "a\xFF" "b\x80" "c\xC3" "d", "a?b?c?d"},
    {"UTF-8 character cut at the end", TextCharset::kUtf8, "end\xC3", "end?"},
    {"ISO 8859-1", TextCharset::kLatin1, "\xE9t\xE9 \xA3 \xC4\xD6\xDC \xDF \xA0", "\x82t\x82 \x9C \x8E\x99\x9A \xE1 \xFF"},
    {"ISO 8859-1 letters CP437 lacks", TextCharset::kLatin1, "\xC0 \xD7 \xF5", "? ? ?"},
    {"CP850", TextCharset::kCp850, "\x82t\x82 \x9C \xC9\xCD\xBB", "\x82t\x82 \x9C \xC9\xCD\xBB"},
    {"CP850 letters CP437 lacks", TextCharset::kCp850, "\xB5 \x9B \x9D", "? ? ?"},
    {"CP866 Cyrillic", TextCharset::kCp866, "\x8F\xE0\xA8\xA2\xA5\xE2.", "??????."},
    {"CP866 box drawing and degree", TextCharset::kCp866, "\xC9\xCD\xBB \xF8", "\xC9\xCD\xBB \xF8"},
    {"CP437 as it is", TextCharset::kCp437, "\x01MSGID: 1\r\xE3\x8D\n\xFF\x80", "\x01MSGID: 1\r\xE3\x8D\n\xFF\x80"},
    {"empty", TextCharset::kUtf8, "", ""},
};

TEST(InCp437, Table) {
  for (const Case& c : kCases) EXPECT_EQ(inCp437(c.text, c.from), c.cp437) << c.what;
}

// Control lines and line ends are ASCII in every one of these character
// sets: they come through in their place, TAB, ESC and DEL too.
TEST(InCp437, ControlBytesAndLineEndsKeepTheirPlace) {
  const std::string controls = "\x01" "CHRS: UTF-8 4\r\x01MSGID: 1:2/3 4\rtab\there\r\nesc\x1B del\x7F\n";
  for (TextCharset from : {TextCharset::kUtf8, TextCharset::kLatin1, TextCharset::kCp850, TextCharset::kCp866})
    EXPECT_EQ(inCp437(controls, from), controls);
}

// Never longer than the text, whatever its bytes: every byte of a single
// byte set is one character, and broken UTF-8 is at most one "?" a byte.
TEST(InCp437, NeverLongerThanTheText) {
  std::string every;
  for (int byte = 0; byte < 256; ++byte) every += static_cast<char>(byte);
  for (TextCharset from : {TextCharset::kUtf8, TextCharset::kLatin1, TextCharset::kCp850, TextCharset::kCp866}) {
    std::string converted = inCp437(every + every, from);
    EXPECT_LE(converted.size(), every.size() * 2);
    if (from != TextCharset::kUtf8) {
      EXPECT_EQ(converted.size(), every.size() * 2);
    }
    EXPECT_EQ(converted.substr(0, 128), every.substr(0, 128)) << "ASCII passes";
  }
}

}  // namespace
