// The program-wide state of a toss run. Like the export, the toss's
// routines exchange data through these records; each field says which
// routine sets it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/file_system.h"
#include "echo/echo_areas.h"
#include "msgbase/message_file.h"
#include "toss/netmail_address.h"

// The failure stages of a toss, in the order a run sets them.
enum class TossStage {
  kNone,  // before the first stage is set: a failure is not caught
  kLogOpen,
  kConfiguration,
  kMessageBase,  // opening the message base, counting its messages, the users file
  kHistory,      // reading the history of tossed netmail
  kInbound,      // listing the inbound directory
  kPacketToss,   // reading a packet or bundle and posting its netmail
  kDisposal,     // removing a tossed packet, or keeping one under a new name
};

// What the inbound directory holds for the toss.
enum class InboundKind { kPacket, kBundle };

struct InboundItem {
  std::string name;  // as listed, without the directory
  InboundKind kind;
  bool insecure = false;  // in the insecure inbound (INSECURE), not in INBOUND
};

// How a packet came out of the toss.
enum class PacketOutcome {
  kTossed,    // everything in it is in the message base: it may go
  kDamaged,   // it breaks the packet layout: kept as .bad
  kHeld,      // it holds netmail for another address, or a bundle holds
              // something that is not a packet: kept as .held
  kLeftAlone, // not a bundle Tarsier can read: not touched
  kEchomail,  // it holds echomail of an area the board does not carry,
              // or from a node that is not a link of its area: kept whole
              // as .echo, nothing in it posted
  kRefused,   // its header fails a sender check: kept whole under
              // tossState.refusedSuffix, tossState.damage saying why
  kTooBig,    // a bundle over the unpack limit: kept as .toobig
  kLeftForNextRun,  // a caller came on the board before all of it was posted:
                    // it stays as it is (what was posted is in the history)
  kMessageFileFull, // a message file (MSGBASE or a conference's) refused a
                    // message in it as full: it stays as it is (what was
                    // posted is in the history), tossState.fullMessageFile
                    // saying which file
};

struct TossState {
  TossStage stage = TossStage::kNone;           // the run, before each step
  std::vector<InboundItem> items;               // listInbound
  size_t nextItem = 0;                          // the run, after each item
  std::string currentItem;                      // the run: the packet or bundle being tossed
  std::string itemDirectory;                    // listInbound, the run: the directory listed or tossed from
  PacketOutcome outcome = PacketOutcome::kTossed;  // tossPacketFile, tossBundle
  std::string damage;                           // tossPacketFile, tossBundle: why it is damaged, refused or left alone
  std::string refusedSuffix;                    // tossPacketFile: the suffix a refused packet is kept under
  std::string echoArea;                         // tossPacketFile: the first area not tossed, for the report
  std::string echoSender;                       // tossPacketFile: the packet's sender, when that area is
                                                // carried but the sender is not one of its links
  int netmailBesideEchomail = 0;                // tossPacketFile: the netmail in a packet kept for its echomail
  std::string firstKept;                        // reportKept: the report of the first file kept, for standard error
  std::vector<FidoAddress> ownAddresses;        // the run, from the settings: ADDRESS first
  int activeMessages = 0;                       // openTossMessageBase; counted up by each posting
  int posted = 0;                               // postTossed: netmail and echomail
  bool postedIntoMessageBase = false;           // postGroup: a netmail posted this run
  int duplicates = 0;                           // tossNetmail, tossEchomail
  int held = 0;                                 // tossNetmail: netmail for another address
  int kept = 0;                                 // reportKept: files kept or left alone
  bool endedAbnormally = false;                 // abnormalEnd
  std::string endReason;                        // the failure handlers: the one-line reason for standard error
  bool boardBusy = false;                       // boardBusy: another run holds the board lock
  int callerOnNode = 0;                         // nextItem, tossNetmail: the node with a caller on,
                                                // which made the run leave the rest of the inbound
  int16_t lastFailure = 0;                      // the failure handlers
  std::string fullMessageFile;                  // postTossed: the message file that refused a message as full
  std::string fullArea;                         // postTossed: its area's tag; empty for the message base
  std::string fullReason;                       // postTossed: why it refused it
  int leftInFullFiles = 0;                      // reportFull: packets left in the inbound for a full file
  std::string firstFull;                        // reportFull: the first one's report, for standard error
};

// A conference the toss posts echomail into: its area as TARSIER.CFG sets
// it, and its message file, opened at the area's first echomail of the run.
struct TossConference {
  EchoArea area;
  std::unique_ptr<MessageFile> file;  // openConference
  int activeMessages = 0;             // openConference; counted up by each posting
  bool postedInBatch = false;         // a posting since the batch last put it on disk
};

// The files a toss keeps open: the message base it posts into, and beside it
// the history and the users file; the conferences it posts echomail into.
struct TossFiles {
  std::unique_ptr<MessageFile> messageBase;  // openTossMessageBase, for the whole run
  bool messageBasePostedInBatch = false;     // a netmail posted since the batch last put it on disk
  std::unique_ptr<File> history;  // openHistory, for the whole run
  std::unique_ptr<File> users;    // openTossMessageBase, when the users file exists
  std::unique_ptr<File> journal;  // the toss batch's journal, from its first batch on
  std::unique_ptr<File> forwardingQueue;  // TARSIER.FWD, from the first copy queued on
  std::vector<TossConference> conferences;  // checkTossSettings: the areas carried, in AREAn order
};

extern TossState tossState;
extern TossFiles tossFiles;

// Everything the toss works with back to its start (tests and benchmarks
// run many tosses in one process): its own state, the settings, the routes
// and passwords, and the open files.
void resetTossState();
