// The code page 437 glyph of every byte, as the console and the packet
// viewer show it.
#include "common/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

struct GlyphCase {
  unsigned char byte;
  const char* glyph;
};

TEST(Cp437Glyph, ControlAndHighBytesShowTheirGlyphs) {
  const GlyphCase cases[] = {
      {0x00, " "},           {0x01, "\u263A"},  {0x02, "\u263B"}, {0x07, "\u2022"}, {0x08, "\u25D8"},
      {0x09, "\u25CB"},      {0x0A, "\u25D9"},  {0x0D, "\u266A"}, {0x1A, "\u2192"}, {0x1B, "\u2190"},
      {0x1F, "\u25BC"},      {0x20, " "},       {0x41, "A"},      {0x7E, "~"},      {0x7F, "\u2302"},
      {0x80, "\u00C7"},      {0x82, "\u00E9"},  {0x8E, "\u00C4"}, {0x99, "\u00D6"}, {0x9B, "\u00A2"},
      {0xB0, "\u2591"},      {0xC9, "\u2554"},  {0xDB, "\u2588"}, {0xE1, "\u00DF"}, {0xE3, "\u03C0"},
      {0xFE, "\u25A0"},      {0xFF, "\u00A0"},
  };
  for (const GlyphCase& c : cases) EXPECT_EQ(cp437Glyph(c.byte), c.glyph) << static_cast<int>(c.byte);
}

TEST(Cp437Glyph, NoGlyphIsAControlCodeAndEachIsItsOwn) {
  std::set<std::string> seen;
  for (int byte = 0; byte < 256; ++byte) {
    const std::string& glyph = cp437Glyph(static_cast<unsigned char>(byte));
    ASSERT_FALSE(glyph.empty()) << byte;
    for (unsigned char c : glyph) EXPECT_TRUE(c >= 0x20 && c != 0x7F) << byte;
    if (byte >= 0x80) {
      EXPECT_GE(glyph.size(), 2u) << byte;  // never the "?" of a failed conversion
    }
    if (byte != 0x00) {
      EXPECT_TRUE(seen.insert(glyph).second) << byte;
    }
  }
}

// The glyphs of a text appended at once are those of its bytes one by one,
// wherever among plain letters a byte of another glyph stands.
TEST(Cp437Glyph, AppendedTextsShowEachByteAsItsGlyph) {
  const unsigned char others[] = {0x00, 0x1B, 0x1F, 0x7F, 0x80, 0xE3, 0xFF};
  const unsigned char plain[] = {0x20, 0x41, 0x7E};
  for (size_t position = 0; position < 40; ++position) {
    for (unsigned char byte : others) {
      std::string text(40, 'a');
      text[position] = static_cast<char>(byte);
      std::string expected;
      for (unsigned char c : text) expected += cp437Glyph(c);
      std::string out = "before ";
      appendCp437Glyphs(out, text);
      ASSERT_EQ(out, "before " + expected) << position << " " << static_cast<int>(byte);
    }
  }
  for (unsigned char byte : plain) {
    std::string out;
    appendCp437Glyphs(out, std::string(33, static_cast<char>(byte)));
    EXPECT_EQ(out, std::string(33, static_cast<char>(byte)));
  }
}

}  // namespace
