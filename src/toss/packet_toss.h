// Tossing one inbound packet: every whole packed netmail addressed to one
// of the board's addresses is posted as a private message to its to-name,
// every echomail of an area the board carries as a public message in the
// area's conference, each once; the packet's outcome says what becomes of
// the file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "toss/netmail_address.h"
#include "toss/toss_state.h"

// The most bytes of a packed message's text the toss holds: ample for the
// control lines in front and the board's 99 lines of 72 characters. A
// longer text is cut there (and its message ends with the cut line).
inline constexpr size_t kMostTextBytes = 64 * 1024;

// One packed message as the toss takes it: the names and the subject in
// their board form (boardField), the text as stored up to kMostTextBytes.
// A netmail's empty to-name is the sysop's, an echomail's ALL.
struct InboundNetmail {
  PackedRoute route;
  std::string fromName, toName, subject, dateTime;
  std::string_view text;
  bool textCut = false;  // the text was longer than kMostTextBytes
};

// The conference of the area tag as the packet writes it (compared in
// upper case); nothing when the board does not carry the area.
TossConference* carriedConference(std::string_view tag);

// The area tag of an echomail as the packet writes it, blanks around it
// dropped; nothing for netmail (see echoAreaTag).
std::optional<std::string_view> packedAreaTag(std::string_view text);

// The area tag of an echomail: a packed message whose text begins with the
// area line (FTS-0004), which is not a control line, though a control byte
// in front of it is taken too:
//   echomail ::= [01] "AREA:" tag CR text
// Blanks around the tag are dropped; a tag longer than kMostShownAreaTag
// is cut there, and its control bytes are shown in caret form (^[), so the
// tag can go into the log and onto the console as it is. Nothing for
// netmail.
inline constexpr size_t kMostShownAreaTag = 40;
std::optional<std::string> echoAreaTag(std::string_view text);

// What the report of a packet kept for its echomail says after the
// packet's name: the first area in it the board does not carry, or whose
// links do not include the sender (tossState.echoArea, tossState.echoSender),
// the name it is kept as and how much netmail waits in it.
std::string echomailKept(const std::string& keptName);

// Tosses the packet file at path (in the inbound, or one taken out of a
// bundle) and sets tossState.outcome: kDamaged with tossState.damage when
// the file breaks the packet layout (the whole messages before the damage
// are tossed), kHeld when a message in it is for another address, else
// kTossed. A packet holding, in any whole message, echomail of an area the
// board does not carry, or of one whose links do not include the packet's
// sender, is kEchomail (tossState.echoArea, tossState.echoSender,
// tossState.netmailBesideEchomail), read to the end first and nothing of it
// posted: a packet is tossed whole or kept whole, so a rerun can neither
// post its mail twice nor lose its echomail. A caller coming on leaves it
// kLeftForNextRun; a message file that takes no more (message number 9999,
// its maximum number of messages, no record left) kMessageFileFull, the
// rest of the packet not read. Fails as the file system or the posting
// fails.
void tossPacketFile(const std::string& path);
