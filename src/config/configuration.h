// TARSIER.CFG, the run's only source of settings: a DOS text file of
// keyword lines, read once per run into the program-wide Settings.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The values of TARSIER.CFG, one field per keyword; set by loadSettings.
// Texts are at most 25 characters, the paths whole; a keyword no line
// matches leaves its text empty and its number 0.
struct Settings {
  std::string sysop;      // SYSOP: the operator's name, put in place of a writer "SYSOP"
  std::string msgBase;    // MSGBASE: path of the message base
  int16_t elvisMode = 0;  // ELVISMODE: read and converted; it has no effect
  std::string expletive;  // EXPLETIVE: put in front of every failure report
  std::string address;    // ADDRESS: the main FidoNet address
  std::string flavor;     // FLAVOR: extension of the packet files, one of kPacketFlavors (checkSettings)
  std::string outbound;   // OUTBOUND: the outbound directory
  std::array<std::string, 9> aka;  // AKA1..AKA9: alternative addresses, AKA1 first
  int16_t intl = 0;       // INTL: 1 puts an INTL line into every message
  std::map<std::string, int> lines;  // the line that set each keyword read, 0 for none
  std::string inbound;    // INBOUND: the mailer's inbound directory, read by tarsier-toss
  std::string insecureInbound;  // INSECURE: the mailer's inbound for sessions without a password, read by tarsier-toss
  int16_t tossInsecure = 0;     // TOSSINSECURE: 1 tosses the netmail in INSECURE; else it is left alone
  // UNPACKLIMIT: the most one bundle may unpack to, in MiB (1..32767), read
  // by tarsier-toss; 0 when no line sets it (kDefaultUnpackLimitMiB).
  int16_t unpackLimit = 0;
  // ROUTE1, ROUTE2, ...: "PATTERN TARGET", netmail for PATTERN goes through
  // the node TARGET. PKTPWD1, PKTPWD2, ...: "TARGET PASSWORD", the packet
  // password of packets to TARGET. Each list ends at its first missing
  // number; its texts are taken whole (not cut to 25 characters), since a
  // cut address or password would send mail the wrong way.
  std::vector<std::string> routes;
  std::vector<std::string> packetPasswords;
  // AREA1, AREA2, ...: "TAG FILE LINK [LINK ...]", an echo area: the echo
  // tag, the message file of the conference it is exchanged in, and the
  // nodes it is exchanged with (echo/echo_areas.h). Taken whole, as above.
  std::vector<std::string> areas;
  // ORIGIN: the text of the origin line of the board's echomail, taken
  // whole; empty when no line sets it (echo/echo_areas.h gives the default).
  std::string origin;
};

extern Settings settings;

// Back to no settings read (a new run in the same process).
void resetSettings();

inline constexpr std::string_view kConfigurationFileName = "TARSIER.CFG";

// The packet flavours a Bink-style outbound mailer (binkd, BinkleyTerm)
// sends: normal, crash, direct, hold and immediate. FLAVOR is one of them,
// in any case; a file with any other extension would never leave.
inline constexpr std::array<std::string_view, 5> kPacketFlavors = {"OUT", "CUT", "DUT", "HUT", "IUT"};
// The flavour of a TARSIER.CFG without a FLAVOR line: normal mail.
inline constexpr std::string_view kDefaultPacketFlavor = "OUT";

// TARSIER.CFG is a file in the current directory, the board's. Fails with
// 53 (75 when a directory has its name) and a report that names the
// directory looked in: "no TARSIER.CFG in /home/bbs: No such file or
// directory". A run calls it before it makes any file (the board lock, the
// log), so that a run in the wrong directory leaves nothing there.
void findSettingsFile();

// The configuration step: shows the first status line, opens TARSIER.CFG
// into fileSlots.config, reads the twenty-two keywords and the
// numbered lists (ROUTEn, PKTPWDn, AREAn) into settings and closes the file. MSGBASE, OUTBOUND and ORIGIN are taken whole, the
// other texts up to 25 characters; OUTBOUND loses its trailing slashes.
// Fails with 53 when the file is missing, with 5 when a line holds no
// keyword of the file (checkKeywordLines) or a numbered line lies past the
// end of its list (ROUTE3 without ROUTE2), with 6 when ELVISMODE, INTL,
// TOSSINSECURE or UNPACKLIMIT does not fit into 16 bits, with 5 when
// UNPACKLIMIT is not a number from 1 up (the reports naming the line), with
// 62 when the file shrinks under the reader.
void loadSettings();

// Every line of the open configuration file is a comment, blank, or begins
// with a keyword that some program reads: one of the twenty-two, or a number
// of a numbered list up to its most (ROUTE7, AREA120). The keyword is the line's leading run
// of letters and digits, in any case. Fails with 5 and a report naming the
// line, its text and what is wrong, before any keyword is read, so that a
// mistyped keyword never leaves its setting silently empty:
// "TARSIER.CFG line 6: FLAVOUR \"OUT\": not a keyword of TARSIER.CFG". The
// value of a line whose keyword begins with PKT is not shown, as it may
// hold a packet password.
void checkKeywordLines();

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

// One keyword of a numbered list (ROUTE1, PKTPWD12) and its line: as
// findSetting with the value taken whole, except that a line whose keyword
// goes on with a digit is another number of the list (ROUTE1 does not take
// the line of ROUTE10).
SettingLine findNumberedSetting(std::string_view keyword);

// The values of the list KEYWORD1, KEYWORD2, ... up to the first number
// that no line gives (or that gives an empty value), at most most of them,
// each as findNumberedSetting finds it, all in one reading of the file;
// the line of each goes into settings.lines. ROUTE and PKTPWD hold up to
// kMaxNumberedKeywords entries, AREA, one line per conference the board
// carries, up to kMaxAreaKeywords.
inline constexpr int kMaxNumberedKeywords = 99;
inline constexpr int kMaxAreaKeywords = 999;
std::vector<std::string> readNumberedConfigList(std::string_view keyword, int most);

// Fails with the error number and a report that names the keyword and its
// line: "TARSIER.CFG line 5: ADDRESS \"1:234\": problem", or "TARSIER.CFG:
// no ADDRESS line: problem". A value that is a secret (a packet password's
// line) is left out of the report: "TARSIER.CFG line 7: PKTPWD1: problem".
[[noreturn]] void badSetting(int16_t number, const std::string& keyword, const std::string& value,
                             std::string_view problem, bool showValue = true);


// The keywords of TARSIER.CFG in the order loadSettings reads them, each
// with the setting its value goes into (ELVISMODE, INTL and UNPACKLIMIT as
// numbers, failing with 6 when they do not fit into 16 bits).
// How a keyword's value is taken: a text up to 25 characters, a path whole,
// a directory whole and without trailing slashes, a text whole.
enum class ValueKind { kText, kPath, kDirectory, kWholeText };
struct ConfigurationKeyword {
  std::string_view name;
  ValueKind kind;
  void (*store)(std::string value);
};
extern const std::array<ConfigurationKeyword, 22> kConfigurationKeywords;

// The numbered lists of TARSIER.CFG, read after the twenty-two keywords, each
// with the setting its values go into.
struct NumberedConfigurationKeyword {
  std::string_view name;  // without its number: "ROUTE" for ROUTE1, ROUTE2, ...
  std::vector<std::string> Settings::*values;
  int most;  // the highest number: ROUTE99, AREA999
};
extern const std::array<NumberedConfigurationKeyword, 3> kNumberedConfigurationKeywords;
