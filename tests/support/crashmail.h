// CrashMail, a real FidoNet tosser, as a reader of the packets Tarsier
// writes: a throwaway CrashMail system that tosses a packet into a *.msg
// netmail area, and a reader of the stored messages it writes there.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/board.h"
#include "support/crashmail_files.h"

// A message as a *.msg message area stores it, one message a file.
//
// storedMessage ::= fromUserName:36 toUserName:36 subject:72 dateTime:20
//                   timesRead:u16le destNode:u16le origNode:u16le cost:u16le
//                   origNet:u16le destNet:u16le destZone:u16le origZone:u16le
//                   destPoint:u16le origPoint:u16le replyTo:u16le attribute:u16le
//                   nextReply:u16le text NUL                       (header 190 bytes)
//
// The texts of the header end at their first NUL (what a writer leaves after
// it is not part of the text). Zones and points are where tossers put them
// from the INTL, FMPT and TOPT lines.
struct StoredMessage {
  static constexpr size_t kHeaderSize = 190;
  static constexpr uint16_t kPrivate = kStoredPrivate;

  std::string fromName, toName, subject, dateTime;
  uint16_t timesRead = 0, destNode = 0, origNode = 0, cost = 0, origNet = 0, destNet = 0;
  uint16_t destZone = 0, origZone = 0, destPoint = 0, origPoint = 0;
  uint16_t replyTo = 0, attribute = 0, nextReply = 0;
  std::string text;  // up to its NUL (or the end of the file); lines end in CR

  // The control lines (those beginning with byte 1), without the byte 1.
  std::vector<std::string> kludges() const;
  // The other lines of the text, in order, without their CR.
  std::vector<std::string> lines() const;
};

// Throws std::runtime_error when the bytes are shorter than the header.
StoredMessage parseStoredMessage(std::string_view bytes);

// The message numbers of a *.msg area (files named <number>.msg), ascending.
std::vector<int> messageNumbers(const std::string& areaDirectory);
// The messages of a *.msg area in the order of their numbers.
std::vector<StoredMessage> readMessageArea(const std::string& areaDirectory);

struct TossResult {
  int exitStatus = -1;
  std::string output;                   // what crashmail printed
  std::string packetOrigin;             // the packet header's origin as CrashMail read it ("2:280/1.0")
  std::vector<StoredMessage> imported;  // the messages this toss added to the netmail area
};

// How far CrashMail checks a packet before it tosses it. kNone is the
// NOSECURITY toss meant for packets made by hand. kDestination keeps the
// security checks on with CHECKPKTDEST: a packet whose header is addressed to
// none of the system's own addresses is refused (moved to the inbound as
// *.bad). Packets without a password from a node the system does not know
// meet no other check when they carry only netmail.
enum class PacketChecks { kNone, kDestination };

// Another system that this one knows (CrashMail's NODE line): packets whose
// header comes from it must carry its packet password (CrashMail compares
// it in any case) unless the password is empty.
struct KnownNode {
  std::string address;
  std::string packetPassword;
};

// A CrashMail system of its own in a directory: its configuration names
// ownAddresses as its AKAs, so netmail to any of them is for this system; a
// netmail area NETMAIL and the bad area BAD, both *.msg; inbound, outbound
// and temporary directories. Netmail for the addresses in heldFor is held in
// NETMAIL as well (CrashMail's IMPORT line), as a hub holds its points'
// mail; netmail for any other address has no route and goes to the bad
// area. A packet CrashMail cannot read, or one that fails its security
// checks (a wrong password), is moved to the inbound as *.bad.
// An echo area of the system: a *.msg area in the directory named by its
// tag, exchanged with the nodes of exportTo (CrashMail's AREA and EXPORT),
// which keeps the SEEN-BY lines of what it tosses (IMPORTSEENBY) and sends
// it on only to the nodes of exportTo that they do not name (CHECKSEENBY).
struct EchoAreaOfTosser {
  std::string tag;
  std::vector<std::string> exportTo;
};

class CrashMail {
 public:
  CrashMail(const std::string& directory, const std::vector<std::string>& ownAddresses,
            PacketChecks checks = PacketChecks::kNone, const std::vector<KnownNode>& knownNodes = {},
            const std::vector<std::string>& heldFor = {}, const std::vector<EchoAreaOfTosser>& echoAreas = {});

  // The directory of an echo area's messages.
  std::string areaDirectory(const std::string& tag) const { return directory_ + "/" + tag; }

  // Tosses a copy of one packet file: "crashmail SETTINGS ... TOSSDIR ...",
  // with NOSECURITY unless the packet destination is checked.
  TossResult toss(const std::string& packetFile);
  // Tosses what the system's inbound holds ("crashmail SETTINGS ... TOSS"),
  // as a mailer leaves it there; the exit status, what crashmail printed
  // into output.
  int tossInbound(std::string* output = nullptr);
  // CrashMail's SCAN: the messages written in its echo areas and not yet
  // sent (local, without the sent bit) packed into its outbound for the
  // nodes of their areas, with AREA, SEEN-BY and PATH, and marked sent.
  int scan(std::string* output = nullptr);

  // Where TOSS finds packets, and the BinkleyTerm-style outbound of its
  // main zone, where SCAN and its tosses leave what goes out: a mailer's
  // inbound and outbound.
  std::string inboundDirectory() const { return directory_ + "/inbound"; }
  std::string outboundDirectory() const { return directory_ + "/outbound"; }
  std::string netmailDirectory() const { return directory_ + "/netmail"; }
  std::string badDirectory() const { return directory_ + "/bad"; }
  std::vector<StoredMessage> badArea() const { return readMessageArea(badDirectory()); }
  // Files left where CrashMail puts what it did not import into an area:
  // routed mail in its outbound, rejected packets in its inbound, anything
  // left in the toss directory.
  std::vector<std::string> leftovers() const;
  // CrashMail's log file.
  std::string log() const;

 private:
  // "crashmail SETTINGS <its prefs>" and the command, with NOSECURITY unless
  // the packet destination is checked.
  std::vector<std::string> command(const std::vector<std::string>& what) const;

  std::string directory_;
  PacketChecks checks_;
  int tossed_ = 0;
};

// zone:net/node, and zone:net/node.point.
std::string nodeText(const Address& a);
std::string pointText(const Address& a);
std::ostream& operator<<(std::ostream& out, const Address& a);

// One netmail: as the caller left it on the board, then as the tosser must
// read it.
struct Netmail {
  BoardMessage posted;
  std::string packet;  // the packet file it travels in, under the board directory
  std::string fromName;
  std::string toName;
  std::string dateTime;  // the packed message's date string
  Address origin;
  Address destination;
  std::vector<std::string> kludges;  // in order, without the byte 1
  std::string subject = "Netmail";   // the packed message's; a reply's names what it answers
};

// Checks a tossed message against what was meant: names, subject, date,
// both addresses, the private bit, the control lines, and the text (the
// lines as posted, the blanks that filled the board's last text record,
// then the tear line).
void expectArrivedAsMeant(const StoredMessage& got, const Netmail& want);
