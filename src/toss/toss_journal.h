// The toss journal "TARSIER.TJN" in the board directory: where the batch in
// progress began in the history, and every message it posts into the
// message base, each entry written before the message's records.
//
//   entry   ::= as every journal's (common/journal_frame.h), of these kinds:
//   start   ::= historyLength:u64le                                       (kind 'S')
//   posted  ::= number:u16le record:u16le count:u16le textCheck:u32le line  (kind 'T')
//   posted in a conference ::= number:u16le record:u16le count:u16le
//               textCheck:u32le fileLength:u8 file line                  (kind 'C')
//   forwarded ::= start:u64le end:u64le                                    (kind 'F')
//
// The start entry comes first: the history's length before the batch. A
// posted entry gives the message's number, the record of its header, its
// records (header included), the CRC-32 of its text records as written,
// and its history line (dupe_history.h, with its LF) as it goes into the
// history once the message is in the base. A 'T' entry's message went into
// the message base (MSGBASE), a 'C' entry's into the conference's message
// file named (as TARSIER.CFG's AREAn line names it, at most
// kMostJournaledFileBytes).
//
// A 'C' entry is followed by a forwarded entry, written once its message
// is in its file and before anything of it goes into the forwarding queue
// (echo/forwarding_queue.h): the bytes from start to end of the queue are
// its copies for the area's other links; both 0 when it has none. (An
// earlier version wrote no forwarded entries: a 'C' entry followed by
// another posted entry has no copies.)
//
// Every batch writes its entries from the start of the file, all with a
// batch number of its own; the journal is the entries that carry the
// number of the first one, and a batch ends by putting a zero over the
// first byte. So what an earlier, longer batch left further on is never
// read as part of a later one. An entry cut short or failing its check
// ends the journal: it was being written when the run stopped.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/file_system.h"
#include "common/journal_frame.h"

inline constexpr std::string_view kTossJournalName = "TARSIER.TJN";

namespace TossJournalLayout {
inline constexpr char kStartKind = 'S';
inline constexpr char kPostedKind = 'T';
inline constexpr char kConferencePostedKind = 'C';
inline constexpr char kForwardedKind = 'F';
using namespace JournalFrame;
inline constexpr size_t kStartBodySize = 8;
inline constexpr size_t kForwardedBodySize = 16;
inline constexpr size_t kPlaceSize = 2 + 2 + 2 + 4;  // a posted entry's body before its line
inline constexpr size_t kLongestBody = 1024;          // longer bodies are damage, not entries
}  // namespace TossJournalLayout

// The longest conference message file's name a posted entry holds.
inline constexpr size_t kMostJournaledFileBytes = 255;

// A message the batch posts: where it goes and the history line it gets.
// The line is a view: of the bytes the toss hands in, or of the journal as
// read, valid during the callback that gets it.
struct JournaledPosting {
  int number = 0;            // its message number
  int record = 0;            // the record of its header
  int count = 0;             // its records, header included
  uint32_t textCheck = 0;    // CRC-32 of its text records
  std::string_view line;     // its history line, LF included
  std::string_view messageFile;  // the conference's message file; empty: the message base
};

// The copies of the posted message before it: their place in the queue.
struct JournaledForwarding {
  uint64_t start = 0;
  uint64_t end = 0;  // start when it has none
};

// The entries as the batch numbered batch writes them.
std::string tossJournalStart(uint32_t batch, uint64_t historyLength);
std::string tossJournalForwarding(uint32_t batch, const JournaledForwarding& forwarding);
std::string tossJournalPosting(uint32_t batch, const JournaledPosting& posting);
// The posted entry appended to out, so that several are written at once.
void appendTossJournalPosting(std::string& out, uint32_t batch, const JournaledPosting& posting);

// Reads the journal a stopped run left: false when it holds no batch (empty,
// ended, or its start entry damaged); otherwise the history's length at the
// batch's start into historyLength, and every whole posted entry handed to
// onPosting, every forwarded entry to onForwarding, in the order written,
// up to the first entry cut short, damaged or of another batch. Reads the
// file in pieces, so a long journal is never held whole. Fails as the file
// system fails.
bool readTossJournal(File& journal, uint64_t& historyLength,
                     const std::function<void(const JournaledPosting&)>& onPosting,
                     const std::function<void(const JournaledForwarding&)>& onForwarding =
                         [](const JournaledForwarding&) {});
