// The history of tossed netmail, "TARSIER.DUP" in the board directory: one
// line per netmail posted, with the key that recognises it when it comes
// again. The key is the netmail's MSGID together with a digest of its
// sender's address, names, date and subject, as tossers check dupes: a
// netmail that merely borrows another's MSGID is not taken for it. A
// netmail without a MSGID has a digest of those fields and its text.
// It bounds itself: a line holds at most kMostLineBytes (the to-name and
// the MSGID cut to their bounds), past kHistoryLimit lines the oldest are
// dropped at the start of a run, down to kHistoryKeep, and of a file longer
// than kHistoryLimit lines of the bound (an older version's) only its end
// is read.
//
// history ::= line*
// line    ::= state:1 TAB number TAB record TAB toName TAB key LF
// state   ::= "?" (being posted) | "+" (posted)
// key     ::= "MSGID " msgid:1..79 " " digest:16 hex | "DIGEST " digest:16 hex
//
// A line is written and synced as "?" with the message's number and first
// record before the message is written, and turned into "+" once it is in
// the message base. A run killed in between leaves a "?" line; the next run
// looks at that record of the message base and keeps the line (the message
// is there) or drops it (it is not), so a rerun neither posts twice nor
// loses the message. The to-name is stored in the form the header holds
// (the toss's one form of a name), so the two compare.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "msgbase/message_file.h"

inline constexpr std::string_view kHistoryName = "TARSIER.DUP";
inline constexpr size_t kHistoryLimit = 10000;
inline constexpr size_t kHistoryKeep = 8000;
// The most bytes of a MSGID kept in a key (a tosser's MSGID field of 80
// bytes with its NUL), and of a line; a longer line read is no key.
inline constexpr size_t kMostMsgidBytes = 79;
inline constexpr size_t kMostLineBytes = 192;
inline constexpr size_t kMostHistoryBytes = kHistoryLimit * kMostLineBytes;

// The dupe key of a netmail: "MSGID ", its MSGID (cut to kMostMsgidBytes)
// and a digest of the whole MSGID, sender, names, date and subject; or
// "DIGEST " and a digest of those fields and the text when it has none.
std::string dupeKey(std::string_view msgid, std::string_view sender, std::string_view fromName,
                    std::string_view toName, std::string_view dateTime, std::string_view subject,
                    std::string_view text);

// Opens the history into tossFiles.history (created when missing) and reads
// its keys. A torn last line is cut off; a "?" line is settled against the
// message base it was posted into; a history past its limit is rewritten
// shorter (TARSIER.DUP.new, then renamed into place). Fails as the file
// system does.
void openHistory(MessageFile& messageBase);

// The key an earlier version gave a netmail with a MSGID: "MSGID " and the
// MSGID alone. Such lines stay in the history until they roll off it.
std::string earlierDupeKey(std::string_view msgid);

// True when the key has been posted before.
bool seenBefore(const std::string& key);

// Notes, synced, that the message with the key is about to be posted where
// posted says, to toName.
void notePosting(const std::string& key, const PostedMessage& posted, std::string_view toName);

// Marks the line of the last notePosting as posted.
void confirmPosting();

// Puts the history on disk.
void syncHistory();

// The keys in memory, for tests; and back to nothing read.
size_t historySize();
void resetHistory();
