// TARSIER.CFG, the run's only source of settings: a DOS text file of
// keyword lines, read once per run into the program-wide Settings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::string_view kConfigurationFileName = "TARSIER.CFG";

// The configuration step: shows the first status line, opens TARSIER.CFG
// into fileSlots.configOrMessageBase, reads the seventeen keywords into
// settings and closes the file. MSGBASE and OUTBOUND are taken whole, the
// other texts up to 25 characters; OUTBOUND loses its trailing slashes. Fails with 53 when the file is missing, with
// 6 when ELVISMODE or INTL does not fit into 16 bits, with 62 when the file
// shrinks under the reader.
void loadSettings();

// The value of a keyword in the open configuration file, read from the top:
// the first line that begins with the keyword decides. A line holding only
// the keyword gives "1"; otherwise the value is at most 25 characters after
// the separator (a blank, a tab or "=", or an "=" with blanks around it),
// trailing blanks removed. No matching line gives the empty text.
std::string readConfigValue(std::string_view keyword, int16_t length);

// A keyword's value (at most maxLength characters; std::string::npos: all)
// and the number of the line that set it, counted from 1 (0: no line).
struct SettingLine {
  std::string value;
  int line = 0;
};
SettingLine findSetting(std::string_view keyword, size_t maxLength);

// The checks before anything is exported, each failing with a report that
// names the keyword and its line: ADDRESS and every AKA up to the first
// empty one must be full zone:net/node[.point] addresses (5), MSGBASE an
// existing file (53), OUTBOUND an existing directory (76), neither path
// empty nor past the system's path limit (64).
void checkSettings();
