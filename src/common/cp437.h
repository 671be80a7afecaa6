// The board's character set: every byte of code page 437 as the UTF-8 text
// of its glyph, control bytes included, so that no byte of a message
// reaches a terminal or a report as a control code.
#pragma once

#include <string>
#include <string_view>

// The UTF-8 text of the code page 437 glyph of a byte.
const std::string& cp437Glyph(unsigned char byte);

// Appends the glyphs of the bytes to out: a run of printable ASCII, which
// is its own glyph, in one piece, the table for every other byte.
void appendCp437Glyphs(std::string& out, std::string_view bytes);
