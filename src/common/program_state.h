// The program-wide state of a run. The routines of every subsystem exchange
// data through these records rather than through arguments and results;
// everything lives for the whole run. Each field says which routine sets it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/file_system.h"

// The values of TARSIER.CFG, one field per keyword; set by loadSettings.
// Texts are at most 25 characters, the paths whole; a keyword no line matches leaves its
// text empty and its number 0.
struct Settings {
  std::string sysop;      // SYSOP: the operator's name, put in place of a writer "SYSOP"
  std::string msgBase;    // MSGBASE: path of the message base
  int16_t elvisMode = 0;  // ELVISMODE: read and converted; it has no effect
  std::string expletive;  // EXPLETIVE: put in front of every failure report
  std::string address;    // ADDRESS: the main FidoNet address
  std::string flavor;     // FLAVOR: extension of the packet files
  std::string outbound;   // OUTBOUND: the outbound directory
  std::array<std::string, 9> aka;  // AKA1..AKA9: alternative addresses, AKA1 first
  int16_t intl = 0;       // INTL: 1 puts an INTL line into every message
  std::map<std::string, int> lines;  // the line that set each keyword read, 0 for none
};

// The thirteen failure stages, in the order in which a run sets them.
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
  int16_t leftCount = 0;         // netmail found but left unmarked for the next run
  MessageFate fate = MessageFate::kPending;  // the run, writeNetmailPacket, the failure handlers
  int16_t mainZone = 0;          // the run, once, from the ADDRESS setting
  FailureStage stage = FailureStage::kNone;  // the run, before each step
  int16_t lastFailure = 0;       // the failure handlers
  int64_t nextSerial = 0;         // uniqueSerial: the next MSGID serial to give
  int64_t lastReservedSerial = 0; // uniqueSerial: the end of the block reserved in TARSIER.MID
  bool endedAbnormally = false;  // the abnormal end, a failure no stage catches, a log that cannot open
  std::string endReason;         // the failure handlers: what ended the run abnormally
};

// The fourteen fields of the current message's header record, as text.
// Set by findNextNetmail; the names lose their trailing blanks on reading.
struct MessageHeader {
  std::string status;       // "*" marks a private message
  std::string number;       // message number, four characters as stored
  std::string fromName;     // re-cased by capitaliseName, SYSOP replaced by writeNetmailPacket
  std::string toName;       // re-cased by capitaliseName
  std::string time;         // HH:MM:SS; the sixth character becomes "." once exported
  std::string opaque67;
  std::string date;         // MM-DD-YY
  std::string subject;      // for netmail the destination address, 25 characters as stored
  std::string opaque101;
  std::string activeFlag;   // E1h active; a blank or NUL ends the message data
  std::string recordCount;  // the message's records, its header included, as text
  std::string opaque121;
  std::string opaque123;
  std::string opaque126;
};

// The four numbers of a FidoNet address; set by parseAddress.
struct FidoAddress {
  int16_t zone = 0;
  int16_t net = 0;
  int16_t node = 0;
  int16_t point = 0;
};

// Two upper-case hexadecimal digits.
using HexPair = std::string;

// The net and node of an address as hex pairs; the packet file's base name.
struct HexPairs {
  HexPair netHigh, netLow, nodeHigh, nodeLow;
};

// The packet type as a pair of hex pairs; set by preparePacketTypePair.
struct PacketTypePair {
  HexPair low, high;
};

// The current message's date and time parts; set by splitMessageDate.
struct MessageDate {
  std::string month, day, year, hour, minute, second;
  std::string monthName;  // three upper-case letters
};

// The files open during a run. The closing sequence closes them in this order.
struct FileSlots {
  std::unique_ptr<File> log;                 // slot 1: the activity log, for the whole run
  std::unique_ptr<File> configOrMessageBase; // slot 2: TARSIER.CFG, then the message base
  std::unique_ptr<File> packetOrLetter;      // slot 3: a packet file or TARSIER.LTR
};

// The names of one directory by their upper-case form, each with the
// entries that carry it in the order the directory listed them.
using DirectoryIndex = std::unordered_map<std::string, std::vector<std::string>>;

extern Settings settings;
extern RunState runState;
extern MessageHeader messageHeader;
extern std::string messageText;        // readMessageText; control lines put in front by writeNetmailPacket
extern std::string originAddressText;  // the run (ADDRESS), replaced by chooseOriginAddress
extern FidoAddress originAddress;      // parseAddress of originAddressText
extern FidoAddress destinationAddress; // parseAddress of the destination address field
extern HexPairs destinationHexPairs;
extern PacketTypePair packetTypePair;
extern MessageDate messageDate;
extern int16_t messageAttribute;       // setMessageAttribute: 1 private, else 0
extern std::string modeText;           // the command line, upper-cased; "RTS" turns on RTS mode
extern FileSlots fileSlots;
// The directories that the case-insensitive packet lookup has listed during
// the run, by path, with the packets the run created there since; set by
// writeNetmailPacket.
extern std::map<std::string, DirectoryIndex> directoryIndexes;
// The packets this run has written, by path, with the length it left each
// one at: a packet still of that length needs no check of its end before
// it is continued. Set by writeNetmailPacket.
extern std::map<std::string, int64_t> packetLengths;

// True when the run's mode text is exactly "RTS".
bool rtsMode();

// Puts every program-wide value back to its start (tests run many runs in
// one process). Open files are closed without reporting.
void resetProgramState();
