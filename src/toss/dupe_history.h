// The history of tossed netmail, "TARSIER.DUP" in the board directory: one
// line per netmail posted, with the key that recognises it when it comes
// again (its MSGID, or for netmail without one a digest of its addresses,
// names, date, subject and text). It bounds itself: past kHistoryLimit
// lines the oldest are dropped at the start of a run, down to kHistoryKeep.
//
// history ::= line*
// line    ::= state:1 TAB number TAB record TAB toName TAB key LF
// state   ::= "?" (being posted) | "+" (posted)
//
// A line is written and synced as "?" with the message's number and first
// record before the message is written, and turned into "+" once it is in
// the message base. A run killed in between leaves a "?" line; the next run
// looks at that record of the message base and keeps the line (the message
// is there) or drops it (it is not), so a rerun neither posts twice nor
// loses the message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "msgform/letter_posting.h"

inline constexpr std::string_view kHistoryName = "TARSIER.DUP";
inline constexpr size_t kHistoryLimit = 50000;
inline constexpr size_t kHistoryKeep = 40000;

// The dupe key of a netmail: "MSGID " and its MSGID, or "DIGEST " and a
// digest of the other fields when it has none.
std::string dupeKey(std::string_view msgid, std::string_view sender, std::string_view fromName,
                    std::string_view toName, std::string_view dateTime, std::string_view subject,
                    std::string_view text);

// Opens the history into tossFiles.history (created when missing) and reads
// its keys. A torn last line is cut off; a "?" line is settled against the
// open message base; a history past its limit is rewritten shorter
// (TARSIER.DUP.new, then renamed into place). Fails as the file system does.
void openHistory();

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
