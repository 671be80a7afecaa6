// "TARSIER.DUP" in the board directory: the history of the netmail and the
// echomail that tarsier-toss posted, one line per message, with the key
// that recognises it when it comes again. tarsier-toss writes it
// (toss/dupe_history.h says how it keeps it sound and bounded); tarsier
// reads it to find the message a caller's reply answers
// (history/replied_message.h).
//
// history ::= line*
// line    ::= state:1 TAB number TAB record TAB toName TAB key LF
// state   ::= "+" (posted) | "?" (being posted, an earlier version's)
// number  ::= the message number, decimal
// record  ::= the record of its header in its message file, decimal: the
//             board's for netmail, the conference's for an area's echomail
// toName  ::= the addressee as the toss keeps a name, at most kMostToNameBytes
// key     ::= netmail | "AREA " tag:1..50 " " netmail
// netmail ::= "MSGID " msgid:1..79 " " digest:16 lower-case hex
//           | "DIGEST " digest:16 lower-case hex
//           | "MSGID " msgid          (an earlier version's key)
//
// A key that begins "AREA " is an echomail's of the area of that tag
// (echo_areas.h's form, upper case); any other is a netmail's. The
// netmail's lines and each area's lines are bounded each on their own
// (past kHistoryLimit lines of one kind the oldest of that kind go), and
// all areas' lines together by kEchomailHistoryLimit (past it the oldest
// echomail goes, of whichever area, the file's order being the order of
// tossing). The netmail's bound is its own: echomail never pushes it out.
//
// A tab, CR or LF inside a field is stored as a blank. A line longer than
// kMostLineBytes is not one this format writes, and holds no key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::string_view kHistoryName = "TARSIER.DUP";
// Past kHistoryLimit lines of one kind (the netmail, an area) the oldest
// of that kind are dropped, down to kHistoryKeep.
inline constexpr size_t kHistoryLimit = 10000;
inline constexpr size_t kHistoryKeep = 8000;
// Past kEchomailHistoryLimit lines of all areas together the oldest
// echomail lines are dropped, down to kEchomailHistoryKeep.
inline constexpr size_t kEchomailHistoryLimit = 50000;
inline constexpr size_t kEchomailHistoryKeep = 40000;
// The most bytes of a MSGID kept in a key (a tosser's MSGID field of 80
// bytes with its NUL), of an area's tag, of a to-name, and of a line.
inline constexpr size_t kMostMsgidBytes = 79;
inline constexpr size_t kMostTagBytes = 50;
inline constexpr size_t kMostToNameBytes = 36;
inline constexpr size_t kMostLineBytes = 256;
// The most of a history read, from its end: the netmail's kHistoryLimit
// lines and the echomail's kEchomailHistoryLimit, each of the longest, so
// that a history within its bounds is read whole whatever the areas.
inline constexpr size_t kMostHistoryBytes = (kHistoryLimit + kEchomailHistoryLimit) * kMostLineBytes;

inline constexpr char kPostedState = '+';
inline constexpr char kPendingState = '?';
inline constexpr char kHistorySeparator = '\t';
inline constexpr std::string_view kMsgidKeyLabel = "MSGID ";
inline constexpr std::string_view kDigestKeyLabel = "DIGEST ";
inline constexpr std::string_view kAreaKeyLabel = "AREA ";
inline constexpr size_t kDigestDigits = 16;
// The longest key made: "AREA ", the tag and a blank, then "MSGID ", the
// MSGID, a blank and the digest.
inline constexpr size_t kMostNetmailKeyBytes = kMsgidKeyLabel.size() + kMostMsgidBytes + 1 + kDigestDigits;
inline constexpr size_t kMostKeyBytes = kAreaKeyLabel.size() + kMostTagBytes + 1 + kMostNetmailKeyBytes;
static_assert(1 + 1 + 4 + 1 + 7 + 1 + kMostToNameBytes + 1 + kMostKeyBytes + 1 <= kMostLineBytes,
              "a line of the longest fields fits its bound");

struct HistoryLine {
  char state = kPostedState;
  int number = 0;
  int record = 0;
  std::string toName;
  std::string key;
};

// A line without its LF. A line that does not hold five fields gives a key
// of its whole text (and no number or record), so that nothing is lost.
HistoryLine parseHistoryLine(std::string_view line);

// Writes the line, LF included, into line (its room kept from one line to
// the next): the to-name cut to kMostToNameBytes, the key to kMostKeyBytes.
void writeHistoryLine(std::string& line, char state, int number, int record, std::string_view toName,
                      std::string_view key);

// Adds text to out as a line stores it: a tab, CR or LF as a blank.
void appendStorable(std::string& out, std::string_view text);

// The keys of a message with a MSGID (cut to kMostMsgidBytes) and of one
// without, from its digest.
std::string msgidKey(std::string_view msgid, uint64_t digest);
std::string digestKey(uint64_t digest);
// An echomail's key: "AREA ", the tag (cut to kMostTagBytes), a blank and
// the key msgidKey or digestKey made of it.
std::string areaKey(std::string_view tag, std::string_view key);

// The tag of the area whose echomail a key is of; empty for a netmail's.
std::string_view keyArea(std::string_view key);

// The MSGID a key holds, as stored (cut to kMostMsgidBytes), a netmail's
// or an echomail's; empty for a DIGEST key or any other text. An earlier
// version's key holds its whole MSGID; one whose serial happens to be 16
// hex digits reads as a key of this version's.
std::string_view keyMsgid(std::string_view key);
