// TARSIER.CFG, the run's only source of settings: a DOS text file of
// keyword lines, read once per run into the program-wide Settings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::string_view kConfigurationFileName = "TARSIER.CFG";

// The configuration step: shows the first status line, opens TARSIER.CFG
// into fileSlots.configOrMessageBase, reads the eighteen keywords into
// settings and closes the file. Fails with 53 when the file is missing, with
// 6 when ELVISMODE or INTL does not fit into 16 bits, with 62 when the file
// shrinks under the reader.
void loadSettings();

// The value of a keyword in the open configuration file, read from the top:
// the first line that begins with the keyword decides. A line holding only
// the keyword gives "1"; otherwise the value is at most 25 characters from
// the second character after the keyword, trailing blanks removed. No
// matching line gives the empty text.
std::string readConfigValue(std::string_view keyword, int16_t length);
