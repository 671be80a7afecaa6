// The export batch: the packed messages of many messages and their export
// marks, put on disk together.
//
// A message goes into its packet at once, and its export mark waits for the
// end of the batch. The packets a run writes stay open for the run (up to
// kOpenPacketLimit at a time), and what is added to them is written in
// pieces, never more than one write per packet per piece: each write ends
// with the packet terminator, so a packet's file is whole after every write.
// Before any of a batch's bytes reach a packet, the journal (TARSIER.JNL,
// see export_journal.h) says where they go and which marks belong to them,
// and is on disk.
//
// A batch ends when the run ends normally or after kBatchSeconds. Then, in
// this order: the journal, the packets and (for new packets, renamed into
// place from their temporary names) their directories are put on disk; the
// marks are written, each header read again just before; the message base
// is put on disk; the batch is ended in the journal. So a mark on disk always means
// that its message is on disk in its packet.
//
// A run that stops before its batch ends (killed, a failure that ends the
// run, a power loss) leaves the journal. The next run finishes that batch
// first (batch_recovery.h): a message whose bytes are whole in its packet gets its mark; the
// packet is cut back to just after the last whole message, so the rest goes
// out again; a packet that is gone or has been replaced by another file
// (the mailer has sent it) is neither cut nor sent again: its messages are
// marked. A new packet still under its temporary name was never seen by the
// mailer: it is removed and its messages go out again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "address/fido_address.h"

// Seconds after which a batch ends at the next message's mark.
inline constexpr int kBatchSeconds = 1;
// Packets held open at a time; the one least recently written is put on
// disk and closed to make room.
inline constexpr size_t kOpenPacketLimit = 128;

// The packet of a message, by the name as built: the name it has in the
// outbound (found case-insensitively the first time the run meets it), and
// whether it exists already (false: the message starts a new packet).
struct PacketPlace {
  std::string path;
  bool exists = false;
};
PacketPlace placeOfPacket(const std::string& builtName);

// Adds the current message's packed bytes (packedMessageBytes: the message
// and the packet terminator) to its packet. A new packet is created under
// a temporary name and gets the header of packetHeaderBytes. An existing
// one is opened on first use: one that is too short to continue fails
// with 63; one that a stopped run left with a cut-off last message is cut
// back to its last whole message first. The journal entry of the message
// carries its header as the scan read it, which its mark goes into.
//
// An echomail's copy to one link names itself: its mark is the link's
// high-water mark (echo/exported_echomail.h), raised to the message's
// number once the batch is on disk; it needs no export-mark step.
//
// A forwarded copy (a tossed echomail's, from the forwarding queue, tag
// empty) names the place of the end of its entry in the queue: its mark is
// its link's in TARSIER.FWS (echo/forwarded_marks.h), raised there once the
// batch is on disk.
struct EchomailCopy {
  std::string_view tag;
  FidoAddress link;
  uint16_t number = 0;
  int16_t record = 0;  // its header record in the conference's file
  uint64_t forwardedUpTo = 0;
};
void addToPacket(const std::string& builtName, const PacketPlace& place, const std::string& packedMessage,
                 const EchomailCopy* echomail = nullptr);

// The export-mark step: the current message's mark joins the batch (a
// message that was skipped gets its mark without a packet).
void markExported();

// True when the batch has run for kBatchSeconds.
bool batchDue();

// Ends the batch: everything above put on disk in its order, the marks
// written. A failure leaves the journal for the next run, and the batch
// takes nothing more in this run.
void commitBatch();

// False once a write to the journal or a commit has failed.
bool batchCanCommit();

// The messages of the run that went into a packet and that a failure took
// back out of the outbound: their bytes were cut off again or never
// written, or their new packet was never renamed into place (it goes when
// the batch's files are closed). None of them is marked, and the next run
// sends them. The message in hand, not yet handed to the batch's mark, is
// not counted. Asked before closeBatchFiles.
size_t messagesTakenBack();

// Closes every packet and the journal without writing anything more (the
// closing sequence, and a run that ends on a failure no stage catches).
void closeBatchFiles();

// Back to no batch and no packets (a new run in the same process).
void resetExportBatch();
