// The files of a throwaway CrashMail II system: its settings and the
// FTS-0001 stored messages of its *.msg areas. No test framework here, so
// that the benchmark builds them too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A FidoNet address as a stored message carries it.
struct Address {
  uint16_t zone, net, node, point;
  bool operator==(const Address&) const = default;
};

// Attribute bits of a stored message.
inline constexpr uint16_t kStoredPrivate = 0x0001;
inline constexpr uint16_t kStoredLocal = 0x0100;

// A netmail as a *.msg area stores it when a caller of that system wrote it
// (local, and by default private): the 190-byte header, the text (lines
// ending in CR), a NUL.
std::string storedMessageBytes(const std::string& from, const std::string& to, const std::string& subject,
                               const std::string& text, const Address& origin, const Address& destination,
                               uint16_t attribute = kStoredPrivate | kStoredLocal);

// A CrashMail system at home (an absolute path, as CrashMail wants its
// paths): its log, statistics and temporary directory there, its netmail
// area in home/netmail and its bad area in home/bad, both under the first
// AKA.
struct CrashMailSettings {
  std::string sysop;
  std::string home;
  std::string inbound;               // where TOSS looks for packets
  std::string outbound;              // its BinkleyTerm-style outbound, also where new packets go
  std::vector<std::string> akas;
  std::vector<std::string> lines;    // more settings before the areas (CHECKPKTDEST, PACKER, NODE, ROUTE)
  std::vector<std::string> netmail;  // settings of the netmail area, right after it (IMPORT)
  std::vector<std::string> areas = {};  // more areas after the bad area, each with its settings (AREA, EXPORT)
  int logLevel = 6;  // 6 logs every step; 4 one line per message tossed or exported
};

// The text of crashmail.prefs for the system.
std::string crashMailPrefs(const CrashMailSettings& settings);
