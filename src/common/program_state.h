// The program-wide state of a run. The routines of every subsystem exchange
// data through program-wide records rather than through arguments and
// results; everything lives for the whole run. Each subsystem declares the
// records it owns (Settings with the configuration, MessageHeader and the
// open message base with the export's scan, FidoAddress with the address,
// MessageDate and the packet caches with the packet); here are those of the
// run itself: its stage, record positions and counters, its mode and its
// open files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/file_system.h"

// The fourteen failure stages. Their order here is no order of the run: a
// run sets them as its steps go, some more than once.
enum class FailureStage {
  kNone,  // before the first stage is set: a failure is not caught
  kLogOpen,
  kConfiguration,
  kCheckpoint,
  kHeaderScan,
  kTextExport,
  kOriginHex,
  kDestinationAddress,
  kAttributes,
  kDateFields,
  kPacketSetup,
  kNameCase,
  kPacketWrite,
  kExportMark,
  kEchomail,  // the echomail export, after the netmail
};

// What has become of the current message. It is marked as exported only
// when it is on disk in its packet, or when it can never be sent (a failure
// of its own: a destination that cannot be read, a zone without an outbound
// directory). Every other failure leaves it unmarked for the next run.
enum class MessageFate {
  kPending,   // not yet in a packet: never marked
  kInPacket,  // written and synced into its packet
  kRefused,   // skipped for a fault of its own: marked without a packet
};

// Record positions and counters of the run. Record numbers count the
// message base's 128-byte records from 1.
struct RunState {
  int16_t currentRecord = 0;     // openMessageBase; moved by findNextNetmail, readMessageText, the run
  int16_t endRecord = 0;         // openMessageBase, from the checkpoint record
  int16_t headerRecord = 0;      // findNextNetmail: the header of the current message
  int16_t recordsLeft = 0;       // findNextNetmail; counted down by readMessageText
  int16_t nextHeaderRecord = 0;  // findNextNetmail: the header after the current message
  int16_t exportedCount = 0;     // writeNetmailPacket, before anything is written
  int16_t sentCount = 0;         // writeNetmailPacket: messages on disk in their packets
  int16_t skippedCount = 0;      // the failure handlers: messages marked without a packet
  MessageFate fate = MessageFate::kPending;  // the run, writeNetmailPacket, the failure handlers
  int16_t mainZone = 0;          // the run, once, from the ADDRESS setting
  FailureStage stage = FailureStage::kNone;  // the run, before each step
  int16_t lastFailure = 0;       // the failure handlers
  int64_t nextSerial = 0;         // uniqueSerial: the next MSGID serial to give
  int64_t lastReservedSerial = 0; // uniqueSerial: the end of the block reserved in TARSIER.MID
  bool endedAbnormally = false;  // the abnormal end, a failure no stage catches, a log that cannot open
  std::string endReason;         // the failure handlers: what ended the run abnormally
  int16_t leftForNextRun = 0;    // the run: netmail of busy nodes, left unexported and unmarked
  bool boardBusy = false;        // the run: another run held the board lock, nothing was done
};

// The files open during a run. The closing sequence closes them in this
// order, the message base (the export's, scan/message_base.h; the toss's,
// toss/toss_state.h) in slot 2's place.
struct FileSlots {
  std::unique_ptr<File> log;                 // slot 1: the activity log, for the whole run
  std::unique_ptr<File> config;              // slot 2: TARSIER.CFG while the settings are read
  std::unique_ptr<File> packetOrLetter;      // slot 3: a packet file or TARSIER.LTR
};

extern RunState runState;
extern std::string modeText;           // the command line, upper-cased; "RTS" turns on RTS mode
extern FileSlots fileSlots;

// Back to the start of a run: no stage, no counts, no mode, every file slot
// empty (its file closed without a report). For a new run in the same
// process.
void resetRunRecords();

// The mode text that turns on RTS mode.
inline constexpr std::string_view kRtsModeText = "RTS";

// True when the run's mode text is exactly "RTS".
bool rtsMode();

