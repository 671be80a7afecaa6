// The board's character set: every byte of code page 437 as the UTF-8 text
// of its glyph, control bytes included, so that no byte of a message
// reaches a terminal or a report as a control code.
#pragma once

#include <string>

// The UTF-8 text of the code page 437 glyph of a byte.
const std::string& cp437Glyph(unsigned char byte);
