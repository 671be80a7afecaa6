// The group of tossed messages posted together: a packet's netmail and
// echomail go into their message files a group at a time, with one caller
// check, one write of the journal's entries, per message file one write of
// the records and one of the checkpoint, and one write of the forwarded
// copies for the whole group (toss_batch.h, rule 2). The group is posted
// before the toss reports anything else of the packet, and at the packet's
// end, so the files, the log and the console keep the packet's order.
// Memory holds at most kMostGroupedPostings messages and about
// kMostGroupedBytes of their lines and copies.
#pragma once

#include <cstddef>
#include <string>

#include "msgbase/new_message.h"
#include "toss/toss_state.h"

inline constexpr size_t kMostGroupedPostings = 64;
inline constexpr size_t kMostGroupedBytes = 256 * 1024;

// A tossed message waiting in the group.
struct WaitingPosting {
  TossConference* conference = nullptr;  // none: netmail into the message base
  NewMessage message;
  std::string key;             // its dupe key (dupe_history.h)
  std::string copies;          // an echomail's copies for the area's other links (queue entries)
  std::string reportLine;      // its line for the log and the console, without " (message N)"
  std::string unknownCharset;  // the character set line for the log, when it is not known
};

// The posting joins the group, which is posted once it holds
// kMostGroupedPostings messages or kMostGroupedBytes. Fails as posting fails.
void groupPosting(WaitingPosting posting);

// True when a message with the key waits in the group.
bool waitingInGroup(const std::string& key);

// Posts the group and empties it. Nothing is posted while a caller is on
// (tossState.callerOnNode set): the board writes a caller's message without
// a lock (board/node_records.h). Into each file the messages before the
// first it refuses as full go, and of the others only those before that
// one in the group: the packet's outcome is then kMessageFileFull, tossState
// naming the file. Each posted message is journaled, noted in the history,
// counted and reported with its number; a netmail's addressee gets the mail
// waiting flag. Fails as the file system fails.
void postGroup();

// True when the packet's toss stops: a message file refused a posting as
// full, or a caller came on.
bool tossStopped();

// Back to an empty group (a new run in the same process).
void resetPostingGroup();
