// The export journal "TARSIER.JNL" in the board directory: what the batch
// in progress has written into which packet, and which export marks it is
// to write. Every entry goes to the journal before the packet bytes it
// describes, so a run that is killed (or fails) part-way leaves the next
// run enough to finish the batch: marks for what is whole in its packet,
// the packet cut back where the batch's bytes stop being whole.
//
//   entry    ::= as every journal's (common/journal_frame.h), of these kinds:
//   packet   ::= number:u32le new:u8 device:u64le inode:u64le base:u64le terminator:2
//                pathLength:u16le path temporaryLength:u16le temporary          (kind 'P')
//   message  ::= placing asRead:128                                             (kind 'H')
//   placing  ::= packet:u32le record:u16le start:u64le length:u32le check:u32le
//   renamed  ::= (empty)                                                        (kind 'R')
//   echomail ::= placing number:u16le zone:u16le net:u16le node:u16le
//                tagLength:u8 tag                                               (kind 'E')
//   forwarded ::= placing upTo:u64le zone:u16le net:u16le node:u16le             (kind 'W')
//
// A message's packet is the number of a packet entry before it, or
// kNoPacket for a message marked without a packet (skipped). Its start and
// length are the packed message's place in the packet file, its own
// terminating zero included and the packet terminator after it not; its
// check is the CRC-32 of those bytes. Its mark is the export mark put into
// its header record (writeExportMark), given as the scan read it. An
// echomail entry is one copy of a conference's message, to one link of its
// area: the message's number, the link and the area's tag. Its mark is the
// link's high-water mark in TARSIER.ECH (echo/exported_echomail.h), raised
// to the message's number; the conference's message file is not touched.
// A forwarded entry is one copy of a tossed echomail from the forwarding
// queue (echo/forwarding_queue.h) to the link, its record 0: its mark is the
// link's in TARSIER.FWS (echo/forwarded_marks.h), raised to upTo, the place
// of the end of its entry in the queue.
//
// Earlier versions wrote a message entry in one of two other forms, which a
// journal such a version left unfinished still holds:
//   whole    ::= placing asRead:128 marked:128                                  (kind 'M')
//   named    ::= placing asRead:128 fromLength:u8 fromName toLength:u8 toName    (kind 'N')
// Both gave the marked record with the names re-cased (whole, or as the
// names to put into asRead). They are read as a message entry of asRead
// alone: the mark goes into the header as the board wrote it, as for any
// other message. That keeps each message marked exactly once, since a
// header is marked by its time field alone: one whose earlier mark reached
// the board before its run stopped carries it and is left as it is (names
// and all); one whose mark did not gets it now.
//
// Every batch writes its entries from the start of the file, all with a
// batch number of its own; the journal is the entries that carry the number
// of the first one, and a batch ends by putting a zero over the first byte.
// So what an earlier, longer batch left further on is never read as part of
// a later one. The renamed entry is written once every new packet of the
// batch has been renamed into place: without it, a new packet that is under
// neither name was removed by its run (or the next) before the mailer could
// see it. An entry cut short or failing its check ends the journal: it was
// being written when the run stopped.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "address/fido_address.h"
#include "common/check.h"
#include "common/file_system.h"
#include "common/journal_frame.h"
#include "msgbase/record_layout.h"

inline constexpr std::string_view kExportJournalName = "TARSIER.JNL";

namespace JournalLayout {
inline constexpr char kPacketKind = 'P';
inline constexpr char kMessageKind = 'H';
inline constexpr char kEarlierWholeMessageKind = 'M';  // read only: an earlier version's journal
inline constexpr char kEarlierNamedMessageKind = 'N';  // read only: an earlier version's journal
inline constexpr char kRenamedKind = 'R';
inline constexpr char kEchomailKind = 'E';
inline constexpr char kForwardedKind = 'W';
using namespace JournalFrame;
inline constexpr size_t kPlacingSize = 4 + 2 + 8 + 4 + 4;
inline constexpr size_t kMessageBodySize = kPlacingSize + kRecordSize;  // every message entry's
inline constexpr uint32_t kNoPacket = 0xFFFFFFFFu;
inline constexpr size_t kLongestBody = 1 << 16;  // longer bodies are damage, not entries
}  // namespace JournalLayout

// A packet that the batch writes into.
struct JournalPacket {
  uint32_t number = 0;       // its place among the batch's packets, from 0
  bool isNew = false;        // written under temporary until the batch commits, then renamed to path
  FileIdentity identity;     // the file written (the temporary one for a new packet)
  uint64_t base = 0;         // where the batch's bytes begin (0 for a new packet: its header)
  std::string terminator;    // the two bytes that stood at base before the batch (none for a new packet)
  std::string path;          // the packet's name in the outbound
  std::string temporary;     // a new packet's name until the batch commits
};

// A message of the batch: where its packed bytes went, and the header that
// gets its export mark. The header record is a view: of the bytes the writer
// hands in, or of the journal as read, valid during the callback that gets it.
struct JournalMessage {
  uint32_t packet = JournalLayout::kNoPacket;
  int16_t record = 0;         // its header record in the message base
  uint64_t start = 0;         // its packed bytes in the packet file
  uint32_t length = 0;
  uint32_t check = 0;         // CRC-32 of the packed bytes
  std::string_view asRead;    // the header record as the scan read it (128 bytes)
  // An echomail's copy: its area's tag (empty for a netmail, whose mark is
  // asRead's), the link it goes to and its number in the conference.
  std::string_view echoTag;
  FidoAddress link;
  uint16_t echoNumber = 0;
  // A forwarded copy: the end of its entry in the forwarding queue; 0 for
  // any other message.
  uint64_t forwardedUpTo = 0;
};

// The entries as written by the batch numbered batch, added to the end of
// out (the journal's bytes waiting to be written) or on their own.
void appendJournalEntry(std::string& out, uint32_t batch, const JournalPacket& packet);
void appendJournalEntry(std::string& out, uint32_t batch, const JournalMessage& message);
std::string journalEntry(uint32_t batch, const JournalPacket& packet);
std::string journalEntry(uint32_t batch, const JournalMessage& message);
std::string renamedEntry(uint32_t batch);

// Which entries of the journal file are taken.
struct JournalReading {
  // -1: a journal a stopped run left: every entry's check is verified.
  // Otherwise the length of the journal this run has written itself and put
  // on disk: its entries are taken as they stand, and only those bytes.
  int64_t ownLength = -1;
};

// Hands every whole entry of the journal file to the callbacks, in the
// order written; stops at its end, at the first entry cut short or
// damaged, or at the first of another batch. Reads the file in pieces, so
// a long journal is never held whole. Returns the length of the entries
// handed on.
int64_t readJournal(File& journal, const std::function<void(const JournalPacket&)>& onPacket,
                    const std::function<void(const JournalMessage&)>& onMessage,
                    const std::function<void()>& onRenamed = [] {}, JournalReading reading = {});
