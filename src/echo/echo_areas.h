// The board's echo areas as TARSIER.CFG gives them: each a conference of
// the board exchanged as one FidoNet echo with its links.
//
//   AREAn  ::= tag blanks file blanks link { blanks link }
//   tag    ::= 1 to kMaxTagLength printable characters, no blank; kept in
//              upper case, as echo tags are written
//   file   ::= the conference's message file (NAMEM.DEF), in MAINM.DEF's format
//   link   ::= zone:net/node, a node the echo is exchanged with
//   ORIGIN ::= the text of the origin line, kDefaultOriginText without one
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "address/fido_address.h"
#include "config/configuration.h"

inline constexpr size_t kMaxTagLength = 50;
// The longest name of a conference's message file (the toss's journal
// names the file it posts into).
inline constexpr size_t kMaxMessageFileNameLength = 255;
inline constexpr std::string_view kDefaultOriginText = "An RBBS-PC board";
// The origin line's longest form: FidoNet's lines are under 80 characters.
inline constexpr size_t kMaxOriginLineLength = 79;

struct EchoArea {
  std::string keyword;   // AREA1, AREA2, ...: where the area is set
  std::string tag;       // in upper case
  std::string messageFile;
  std::vector<FidoAddress> links;  // as written, none twice
};

// The areas of settings.areas, in the order of their numbers. Fails with
// 5 and a report naming the keyword, its line and its value (badSetting)
// when a line lacks a tag, a file or a link, when a tag or a file's name is too long or is
// another area's, when a link is no zone:net/node address, is one of the
// board's own addresses or is given twice, when the file is MSGBASE or
// another area's; with 53 when the file does not exist.
std::vector<EchoArea> readEchoAreas(const Settings& settings);

// The origin line's text: ORIGIN, or kDefaultOriginText without one.
std::string originText(const Settings& settings);

// Fails with 5 and a report naming ORIGIN when its origin line, with the
// longest of the board's addresses, would reach 80 characters, or when it
// holds a control character.
void checkOriginText(const Settings& settings);
