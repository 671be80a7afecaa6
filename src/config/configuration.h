// TARSIER.CFG, the run's only source of settings: a DOS text file of
// keyword lines, read once per run into the program-wide Settings.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

// The values of TARSIER.CFG, one field per keyword; set by loadSettings.
// Texts are at most 25 characters, the paths whole; a keyword no line
// matches leaves its text empty and its number 0.
struct Settings {
  std::string sysop;      // SYSOP: the operator's name, put in place of a writer "SYSOP"
  std::string msgBase;    // MSGBASE: path of the message base
  int16_t elvisMode = 0;  // ELVISMODE: read and converted; it has no effect
  std::string expletive;  // EXPLETIVE: put in front of every failure report
  std::string address;    // ADDRESS: the main FidoNet address
  std::string flavor;     // FLAVOR: extension of the packet files
  std::string outbound;   // OUTBOUND: the outbound directory
  std::array<std::string, 9> aka;  // AKA1..AKA9: alternative addresses, AKA1 first
  int16_t intl = 0;       // INTL: 1 puts an INTL line into every message
  std::map<std::string, int> lines;  // the line that set each keyword read, 0 for none
  std::string inbound;    // INBOUND: the mailer's inbound directory, read by tarsier-toss
};

extern Settings settings;

inline constexpr std::string_view kConfigurationFileName = "TARSIER.CFG";

// The configuration step: shows the first status line, opens TARSIER.CFG
// into fileSlots.configOrMessageBase, reads the eighteen keywords into
// settings and closes the file. MSGBASE and OUTBOUND are taken whole, the
// other texts up to 25 characters; OUTBOUND loses its trailing slashes.
// Fails with 53 when the file is missing, with 6 when ELVISMODE or INTL
// does not fit into 16 bits (the report naming the line), with 62 when the
// file shrinks under the reader.
void loadSettings();

// The value of a keyword in the open configuration file, read from the top:
// the first line that begins with the keyword decides. A line holding only
// the keyword gives "1"; otherwise the value is at most 25 characters after
// the separator (a blank, a tab or "=", or an "=" with blanks around it),
// trailing blanks removed. No matching line gives the empty text.
std::string readConfigValue(std::string_view keyword);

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

// The keywords of TARSIER.CFG in the order loadSettings reads them, each
// with the setting its value goes into (ELVISMODE and INTL as numbers,
// failing with 6 when they do not fit into 16 bits).
// How a keyword's value is taken: a text up to 25 characters, a path whole,
// a directory whole and without trailing slashes.
enum class ValueKind { kText, kPath, kDirectory };
struct ConfigurationKeyword {
  std::string_view name;
  ValueKind kind;
  void (*store)(std::string value);
};
extern const std::array<ConfigurationKeyword, 18> kConfigurationKeywords;
