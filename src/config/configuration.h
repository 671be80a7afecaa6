// TARSIER.CFG, the run's only source of settings: a DOS text file of
// keyword lines, read once per run into the program-wide Settings.
#pragma once

#include <cstdint>
#include <array>
#include <string>
#include <string_view>

// The values of TARSIER.CFG, one field per keyword; set by loadSettings.
// Texts are at most 25 characters; a keyword no line matches leaves its
// text empty and its number 0.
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
  std::string inbound;    // INBOUND: the mailer's inbound directory, read by tarsier-toss
};

extern Settings settings;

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
std::string readConfigValue(std::string_view keyword);

// The keywords of TARSIER.CFG in the order loadSettings reads them, each
// with the setting its value goes into (ELVISMODE and INTL as numbers,
// failing with 6 when they do not fit into 16 bits).
struct ConfigurationKeyword {
  std::string_view name;
  void (*store)(std::string value);
};
extern const std::array<ConfigurationKeyword, 18> kConfigurationKeywords;
