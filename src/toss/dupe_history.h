// The history of tossed netmail and echomail, "TARSIER.DUP" in the board
// directory (its lines in history/toss_history.h): one line per message
// posted, with the key that recognises it when it comes again. The key is
// the netmail's MSGID together with a digest of its sender's address,
// names, date and subject, as tossers check dupes: a netmail that merely
// borrows another's MSGID is not taken for it. A netmail without a MSGID
// has a digest of those fields and its text.
// An echomail's key is its area's tag and then a key made the same way
// (its sender left out, and of its text only what comes before SEEN-BY,
// which each link writes its own way): the same echomail in two areas is
// two messages, as tossers keep dupes per area.
// It bounds itself: a line holds at most kMostLineBytes (the to-name and
// the MSGID cut to their bounds); the netmail's lines and each area's lines
// are bounded each on their own, so a busy echo never pushes the netmail's
// keys out: past kHistoryLimit lines of one kind the oldest of that kind are
// dropped at the start of a run, down to kHistoryKeep. All areas' lines
// together are bounded too, whatever the number of areas: past
// kEchomailHistoryLimit the oldest echomail lines, of any area, are dropped
// down to kEchomailHistoryKeep. Of a file longer than kMostHistoryBytes
// (those bounds' lines of the longest) only its end is read.
//
// A line is written once its message is in the message base; the toss
// journal (toss_batch.h) holds it from before, so a run that stops before
// its batch is on disk leaves the next one what it needs to make the
// history and the base agree. Earlier versions wrote a line as "?" before
// the message and turned it into "+" after; a "?" last line found is
// settled against the message base: kept (the message is there) or dropped
// (it is not). The to-name is stored in the form the header holds (the
// toss's one form of a name), so the two compare.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "history/toss_history.h"
#include "msgbase/message_file.h"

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

// The dupe key of an echomail of the area tag (echo_areas.h's form): "AREA ",
// the tag, a blank and the key dupeKey gives the echomail's MSGID, names,
// date and subject (no sender), and without a MSGID its text up to the
// first SEEN-BY line.
std::string echomailDupeKey(std::string_view tag, std::string_view msgid, std::string_view fromName,
                            std::string_view toName, std::string_view dateTime, std::string_view subject,
                            std::string_view text);

// The key an earlier version gave a netmail with a MSGID: "MSGID " and the
// MSGID alone. Such lines stay in the history until they roll off it.
std::string earlierDupeKey(std::string_view msgid);

// True when the key has been posted before.
bool seenBefore(const std::string& key);

// The history line of the message with the key about to be posted where
// posted says, to toName; the key counts as seen from now on. The line is
// valid until the next call.
const std::string& notePosting(const std::string& key, const PostedMessage& posted, std::string_view toName);

// The lines of the notePosting calls since the last confirmation join the
// lines to write: their messages are in the message file. Lines are
// written 64 KiB at a time. Fails as the file system fails.
void confirmPostings();

// Writes the lines waiting.
void writeHistoryLines();

// Writes the lines waiting and puts the history on disk.
void syncHistory();

// The history's length once the lines waiting are written.
int64_t historyLength();

// The keys in memory, for tests; and back to nothing read.
size_t historySize();
void resetHistory();
