// TARSIER.CFG, the run's only source of settings: a DOS text file of
// keyword lines, read once per run into the program-wide Settings.
#pragma once

#include <cstdint>
#include <array>
#include <string>
#include <string_view>
#include <vector>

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
  // ROUTE1, ROUTE2, ...: "PATTERN TARGET", netmail for PATTERN goes through
  // the node TARGET. PKTPWD1, PKTPWD2, ...: "TARGET PASSWORD", the packet
  // password of packets to TARGET. Each list ends at its first missing
  // number; its texts are taken whole (not cut to 25 characters), since a
  // cut address or password would send mail the wrong way.
  std::vector<std::string> routes;
  std::vector<std::string> packetPasswords;
};

extern Settings settings;

// What is wrong with a setting that the checks of the settings found not
// proper, with its keyword ("ROUTE2: the target is not a node address"),
// for the configuration failure's report; empty otherwise. Never holds a
// password.
extern std::string settingProblem;

inline constexpr std::string_view kConfigurationFileName = "TARSIER.CFG";

// The configuration step: shows the first status line, opens TARSIER.CFG
// into fileSlots.configOrMessageBase, reads the eighteen keywords and the
// numbered lists (ROUTEn, PKTPWDn) into settings and closes the file. Fails
// with 53 when the file is missing, with
// 6 when ELVISMODE or INTL does not fit into 16 bits, with 62 when the file
// shrinks under the reader.
void loadSettings();

// The value of a keyword in the open configuration file, read from the top:
// the first line that begins with the keyword decides. A line holding only
// the keyword gives "1"; otherwise the value is at most 25 characters from
// the second character after the keyword, trailing blanks removed. No
// matching line gives the empty text.
std::string readConfigValue(std::string_view keyword);

// The value of one keyword of a numbered list (ROUTE1, PKTPWD12) in the open
// configuration file: as readConfigValue, except that a line whose keyword
// goes on with a digit is another number of the list (ROUTE1 does not take
// the line of ROUTE10), and that the value is taken whole.
std::string readNumberedConfigValue(std::string_view keyword);

// The values of the list KEYWORD1, KEYWORD2, ... up to the first number
// that no line gives (or that gives an empty value), at most
// kMaxNumberedKeywords of them.
inline constexpr int kMaxNumberedKeywords = 99;
std::vector<std::string> readNumberedConfigList(std::string_view keyword);

// The keywords of TARSIER.CFG in the order loadSettings reads them, each
// with the setting its value goes into (ELVISMODE and INTL as numbers,
// failing with 6 when they do not fit into 16 bits).
struct ConfigurationKeyword {
  std::string_view name;
  void (*store)(std::string value);
};
extern const std::array<ConfigurationKeyword, 18> kConfigurationKeywords;

// The numbered lists of TARSIER.CFG, read after the eighteen keywords, each
// with the setting its values go into.
struct NumberedConfigurationKeyword {
  std::string_view name;  // without its number: "ROUTE" for ROUTE1, ROUTE2, ...
  std::vector<std::string> Settings::*values;
};
extern const std::array<NumberedConfigurationKeyword, 2> kNumberedConfigurationKeywords;
