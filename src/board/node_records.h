// Whether a caller is on the board, from the node records of its message
// file. RBBS-PC writes "A" into a node's record at a caller's log-on and
// "I" when it recycles after the call; a board stopped during a call leaves
// "A" until it is started again.
//
// Why it matters: the board saves a caller's message by reading the
// checkpoint, writing the checkpoint with the message counted, then the
// message's records at the old next available record, all without a lock
// (a single-node board locks nothing). A message posted from outside between
// the board's reading of the checkpoint and its writing of the records
// takes the same records as the caller's: one overwrites the other. The
// board reads the checkpoint only when the caller saves, so that window is
// a few milliseconds of a call; no posting from outside can be put in it
// unless no caller is on. A program that posts beside the board therefore
// looks at the node records just before each message and leaves the posting
// for a later run while any node has a caller on.
#pragma once

#include "msgbase/message_file.h"

// The most nodes the board runs on one message file (nodes 1-9, 0 and A-Z).
inline constexpr int kMostNodes = 36;

// The number (from 1) of the first node whose record says a caller is on,
// or 0 when none does. The nodes are counted in the checkpoint (blank or
// unreadable: one node; never more than kMostNodes); a node record past the
// end of the file reads as no caller. Fails as the file system fails.
// With asRead, the checkpoint record as read goes there too.
int nodeWithCallerOn(MessageFile& messageBase, CheckpointRecord* asRead = nullptr);
