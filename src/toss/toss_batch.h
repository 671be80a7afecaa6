// The toss batch: the netmail of many packets posted into the message base,
// and their echomail into the conferences' message files, noted in the
// history, put on disk together, and the packets removed from the inbound
// once it is.
//
// A batch begins with the first message posted after the last one ended,
// and ends at the end of a packet once it has run for kTossBatchSeconds,
// inside a packet once it has run for that long, before a packet is kept
// under another name, and when the run ends. Its rules, which hold
// whenever the run stops (killed, a write that fails, a power loss):
//  1. The journal's start entry (toss_journal.h, the history's length) is
//     on disk before anything of the batch is written.
//  2. A message's posted entry, naming the message file it goes into, is in
//     the journal before its records are written, and an echomail's
//     forwarded entry right after it; its records are written before the
//     checkpoint lists them (MessageFile::writePlanned), and its history
//     line after that; an echomail's copies for the area's other links go
//     into the forwarding queue after its records, each added where the
//     last ended (echo/forwarding_queue.h). Messages are posted in groups
//     (toss/posting_group.h): the group's entries in one write, each file's
//     records in one and its checkpoint in one, the group's copies in one.
//  3. The batch ends in this order: the history's lines written; the
//     history, the message base and the users file (when the batch posted
//     into the base) and every conference's message file posted into put
//     on disk; the forwarding queue put on disk and its committed mark
//     moved to its end and put on disk; the journal ended (a zero over its
//     first byte). Only then do the batch's
//     packets leave the inbound, and only then is a packet kept under
//     another name.
//  4. A run that finds a journal not ended finishes it before it reads the
//     history. Each posted entry in order whose message its file holds
//     (the checkpoint lists its records, its header carries its number and
//     its text records their check) keeps its history line; an echomail
//     only when its forwarded entry follows and the queue holds its copies
//     whole where that entry says, right after those kept before it (or at
//     the committed mark); from the first one that is not there on,
//     nothing of the batch is, in any file: the queue is cut back to the
//     end of the copies kept and its committed mark put there, each
//     file's checkpoint is put back to the number and record of its first
//     message from there on if it lists it (only a power loss leaves that
//     past the first missing one), and the history is cut back to the
//     batch's start and given the lines of the messages kept. Then every
//     file named and the history are put on disk and the journal is ended.
//     A conference's file that is gone holds none of its entries. Either way the
//     journal is put on disk before the run reads (and may shorten) the
//     history, so a batch ended by an earlier run stays ended.
// So every message a checkpoint lists is in the history and the other way
// round, and a packet leaves the inbound only once everything posted from
// it is on disk: a rerun posts what is missing and passes over the rest as
// duplicates, each netmail and each echomail posted once, and the copies
// of each echomail that is posted are in the queue once, before its
// committed mark, which is all the export sends.
//
// It rests on these: a write that has returned is seen by every later read,
// whatever becomes of the process; a sync puts on disk everything written
// to the file before it; the board does not rewrite a message's text
// between a toss that stopped and the next.
#pragma once

#include <string>
#include <string_view>

#include "msgbase/new_message.h"

// Seconds after which a batch ends at the next packet's end or message.
inline constexpr int kTossBatchSeconds = 1;

// Finishes the batch a stopped run left in the journal (rule 4). Called
// with the message base open, before the history is read; opens the
// conferences' message files it names by their names. Fails as the file
// system fails, leaving the journal for the next run.
void finishStoppedTossBatch();

// The posted entry of the message about to be posted where posted says,
// its records and its history line (rule 2), made ready for
// writeJournaledPostings, beginning a batch when none is under way (rule
// 1). conferenceFile names the conference's message file it goes into (as
// its AREAn line does); empty for the message base, as is every netmail.
// Fails as the file system fails.
void journalPosting(const PostedMessage& posted, std::string_view records, std::string_view historyLine,
                    std::string_view conferenceFile = {});

// Writes the posted entries made ready since the last call, in one write:
// called before their records are written. Fails as the file system fails.
void writeJournaledPostings();

// The forwarded entry of the echomail whose posted entry was made ready
// last, for its copies (queue entries, echo/forwarding_queue.h), made
// ready for writeJournaledPostings, the copies for writeQueuedCopies (rule
// 2); an echomail without copies gets its entry all the same. Cuts the
// queue back to its committed mark before it first adds to it in the run.
// Fails as the file system fails.
void journalForwardedCopies(std::string_view entries);

// Adds the copies made ready since the last call to the forwarding queue,
// in one write: called once their echomail's records are written. Fails as
// the file system fails.
void writeQueuedCopies();

// The packet or bundle at path (named name in reports), every netmail in it
// posted or seen before: it is removed when the batch ends.
void removeWhenBatchEnds(const std::string& path, const std::string& name);

// True when the batch has run for kTossBatchSeconds.
bool tossBatchDue();

// Ends the batch (rule 3) and removes the packets waiting for it; nothing
// when there is none. Fails as the file system fails, leaving the journal,
// with tossState.currentItem naming the packet when its removal failed.
void endTossBatch();

// Back to no batch (a new run in the same process).
void resetTossBatch();
