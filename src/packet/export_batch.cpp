// The export batch: the packets the run writes, the journal, the marks.
#include "packet/export_batch.h"

#include <algorithm>
#include <chrono>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "board/board_lock.h"
#include "common/child_process.h"
#include "common/error_number.h"
#include "common/failure.h"
#include "common/file_system.h"
#include "common/program_state.h"
#include "echo/exported_echomail.h"
#include "echo/forwarded_marks.h"
#include "msgbase/export_mark.h"
#include "packet/batch_marks.h"
#include "packet/export_journal.h"
#include "packet/outbound_lookup.h"
#include "packet/packet_header.h"
#include "pktformat/packet_layout.h"
#include "pktformat/packet_reader.h"
#include "scan/header_scan.h"
#include "scan/message_base.h"

namespace {

using Clock = std::chrono::steady_clock;

// A new packet is written under its name with ".", the run's PID and this
// added until its batch commits, then renamed: two runs never share a
// temporary name. The board lock's list names it for the next run in case
// this one is killed before.
constexpr std::string_view kNewPacketSuffix = ".tarsier-new";
// Bytes added to packets and the journal that are written out together.
constexpr size_t kWritePiece = 512 * 1024;
const std::string kTerminator(PacketLayout::kTerminatorSize, '\0');
// Room made at first for a packet's pending bytes: only open packets have
// any, so this much for each stays small.
constexpr size_t kPendingStart = 4 * 1024;

// A packet the run has written into.
struct BatchPacket {
  std::string path;              // its name in the outbound
  std::string temporary;         // a new packet's name until its batch commits; empty once renamed
  std::unique_ptr<File> file;    // open while in openOrder
  std::list<BatchPacket*>::iterator openPlace;
  FileIdentity identity;
  int64_t onDisk = 0;            // the length written, terminator included; 0: nothing yet
  std::string terminator;        // the two bytes at onDisk - 2, put back when a write fails
  std::string pending;           // added and not yet written, without the terminator
  std::vector<uint32_t> pendingMessages;  // the journal's numbers of the messages in pending
  std::vector<uint32_t> newMessages;      // while under its temporary name: the batch's messages in it
  bool unsynced = false;         // written since it was last put on disk
  int64_t journalNumber = -1;    // its packet entry in the batch's journal; -1: none yet

  // Where the next write goes: over the terminator, or at 0 in a new file.
  int64_t writePoint() const { return onDisk == 0 ? 0 : onDisk - static_cast<int64_t>(kTerminator.size()); }
};

// A number for a batch that no batch before it in the journal file had.
uint32_t newBatchNumber() {
  static uint32_t last = static_cast<uint32_t>(Clock::now().time_since_epoch().count()) ^
                         static_cast<uint32_t>(currentProcessId()) << 16;
  return ++last;
}

struct Batch {
  uint32_t number = newBatchNumber();
  int64_t journalLength = 0;     // written to the journal file
  std::string journalPending;    // entries not yet written
  uint32_t packetEntries = 0;
  uint32_t messageEntries = 0;
  std::set<uint32_t> revoked;    // messages whose packet write failed: no mark
  bool currentJournaled = false; // the current message's entry is made
  size_t pendingBytes = 0;
  int16_t brokenWith = 0;        // error number of a failed journal write or commit; 0 while none
  Clock::time_point started = Clock::now();
};

// The journal file, written from its start by every batch.
std::unique_ptr<File> journal;

std::unordered_map<std::string, BatchPacket> packets;  // by the name as built
std::list<BatchPacket*> openOrder;                     // most recently written first
std::vector<BatchPacket*> dirtyPackets;                // those with pending bytes

Batch batch;
// Messages of batches before this one that a failure took back (see
// messagesTakenBack).
size_t takenBackEarlier = 0;

void addPending(BatchPacket& packet, std::string_view bytes) {
  if (packet.pending.empty()) {
    dirtyPackets.push_back(&packet);
    packet.pending.reserve(std::max(bytes.size(), kPendingStart));
  }
  packet.pending.append(bytes);
  batch.pendingBytes += bytes.size();
}

void noteWritten(BatchPacket& packet) {
  if (packet.file) openOrder.splice(openOrder.begin(), openOrder, packet.openPlace);
}

// Writes one packet's pending bytes and the terminator in one write. A
// failed write puts the packet back as it was; its pending messages lose
// their marks and go out again with a later run.
void writePending(BatchPacket& packet) {
  if (packet.pending.empty()) return;
  std::string bytes = std::move(packet.pending);
  packet.pending.clear();
  std::vector<uint32_t> messages = std::move(packet.pendingMessages);
  packet.pendingMessages.clear();
  batch.pendingBytes -= std::min(batch.pendingBytes, bytes.size());
  bytes += kTerminator;
  int64_t at = packet.writePoint();
  try {
    packet.file->writeAt(at, bytes);
  } catch (const Failure&) {
    batch.revoked.insert(messages.begin(), messages.end());
    if (packet.onDisk == 0) addPending(packet, bytes.substr(0, PacketLayout::kHeaderSize));  // keeps its header
    try {
      packet.file->truncate(packet.onDisk);
      if (packet.onDisk > 0) packet.file->writeAt(at, packet.terminator);
    } catch (const Failure&) {
      // The write's failure is the one reported; the journal marks nothing of it.
    }
    throw;
  }
  packet.onDisk = at + static_cast<int64_t>(bytes.size());
  packet.terminator = kTerminator;
  packet.unsynced = true;
}

// Writes the journal's pending entries and puts them on disk, then every
// packet's pending bytes: whatever a power loss leaves of those bytes, the
// journal on disk says where they begin, so the next run can cut them off.
// A journal that cannot be written ends the batch: nothing more is added.
void writeAllPending() {
  if (!batch.journalPending.empty()) {
    // Cleared, never moved away: the buffer is kept for the next entries.
    size_t written = batch.journalPending.size();
    try {
      journalFile().writeAt(batch.journalLength, batch.journalPending);
      batch.journalPending.clear();
      journalFile().sync();
    } catch (const Failure& failure) {
      batch.journalPending.clear();
      batch.brokenWith = failure.errorNumber;
      for (BatchPacket* packet : dirtyPackets) {
        batch.revoked.insert(packet->pendingMessages.begin(), packet->pendingMessages.end());
        packet->pending.clear();
        packet->pendingMessages.clear();
      }
      dirtyPackets.clear();
      batch.pendingBytes = 0;
      throw;
    }
    batch.journalLength += static_cast<int64_t>(written);
  }
  std::vector<BatchPacket*> writing;
  writing.swap(dirtyPackets);
  for (size_t i = 0; i < writing.size(); ++i) {
    try {
      writePending(*writing[i]);
    } catch (const Failure&) {
      dirtyPackets.insert(dirtyPackets.end(), writing.begin() + static_cast<long>(i) + 1, writing.end());
      throw;
    }
  }
}

void syncPacket(BatchPacket& packet) {
  if (!packet.unsynced) return;
  packet.file->sync();
  packet.unsynced = false;
}

// Closes the least recently written packet to make room, on disk first.
void closeLeastRecentPacket() {
  BatchPacket& packet = *openOrder.back();
  writeAllPending();
  syncPacket(packet);
  openOrder.pop_back();
  auto file = std::move(packet.file);
  file->close();
}

void holdOpen(BatchPacket& packet, std::unique_ptr<File> file) {
  packet.file = std::move(file);
  openOrder.push_front(&packet);
  packet.openPlace = openOrder.begin();
}

void makeRoomForAnotherPacket() {
  if (openOrder.size() >= kOpenPacketLimit) closeLeastRecentPacket();
}

// Where the next message of an existing packet starts: over its last two
// bytes. A packet that a stopped run left with a half-written last message
// (or without its terminator) is first cut back to its last whole message
// and given its terminator again. Any other content is continued as it stands.
int64_t continuationLength(File& file, const std::string& content) {
  int64_t length = static_cast<int64_t>(content.size());
  PacketView view = readPacket(content);
  if (view.valid || !view.headerComplete || view.damages.size() != 1) return length;
  const Damage& damage = view.damages.front();
  int64_t cut;
  if (damage.kind == DamageKind::kMissingTerminator) cut = static_cast<int64_t>(damage.offset);
  else if (damage.kind == DamageKind::kTruncatedMessage) cut = static_cast<int64_t>(view.messages.back().offset);
  else return length;
  file.truncate(cut);
  file.writeAt(cut, kTerminator);
  return cut + static_cast<int64_t>(kTerminator.size());
}

// The first use of a packet in the run: a new one created under its
// temporary name, its header pending; an existing one opened and checked.
void openForFirstUse(BatchPacket& packet, bool exists) {
  makeRoomForAnotherPacket();
  if (!exists) {
    packet.temporary = packet.path + "." + std::to_string(currentProcessId()) + std::string(kNewPacketSuffix);
    noteRunFile(packet.temporary);
    auto file = fileSystem().open(packet.temporary, OpenMode::kCreateEmpty);
    packet.identity = file->identity();
    addPending(packet, packetHeaderBytes());
    holdOpen(packet, std::move(file));
    return;
  }
  auto file = fileSystem().open(packet.path, OpenMode::kUpdateExisting);
  int64_t found = file->size();
  if (found < static_cast<int64_t>(kTerminator.size()))
    fail(ErrorNumber::kBadRecordNumber, packet.path + ": too short to continue");
  renewPacketPassword(*file, found, packet.path);
  std::string content = file->readAt(0, static_cast<size_t>(found));
  packet.onDisk = continuationLength(*file, content);
  packet.terminator = packet.onDisk == found ? content.substr(content.size() - kTerminator.size()) : kTerminator;
  packet.identity = file->identity();
  holdOpen(packet, std::move(file));
}

// A packet closed to make room, opened again for more.
void reopen(BatchPacket& packet) {
  makeRoomForAnotherPacket();
  const std::string& name = packet.temporary.empty() ? packet.path : packet.temporary;
  auto file = fileSystem().open(name, OpenMode::kUpdateExisting);
  if (!(file->identity() == packet.identity)) fail(ErrorNumber::kPathFileAccessError, name + ": replaced while in use");
  holdOpen(packet, std::move(file));
}

void journalPacket(BatchPacket& packet) {
  JournalPacket entry;
  entry.number = batch.packetEntries++;
  entry.isNew = !packet.temporary.empty();
  entry.identity = packet.identity;
  entry.base = static_cast<uint64_t>(packet.writePoint());
  entry.terminator = packet.onDisk == 0 ? kTerminator : packet.terminator;
  entry.path = packet.path;
  entry.temporary = packet.temporary;
  packet.journalNumber = entry.number;
  appendJournalEntry(batch.journalPending, batch.number, entry);
}

void failIfBroken() {
  if (batch.brokenWith != 0) fail(batch.brokenWith, "export journal already failed");
}

// The batch is over: nothing of it is left in the journal.
void startNextBatch() {
  takenBackEarlier += batch.revoked.size();
  batch.number = newBatchNumber();
  batch.packetEntries = 0;
  batch.messageEntries = 0;
  batch.revoked.clear();
  batch.started = Clock::now();
  for (auto& [name, packet] : packets) packet.journalNumber = -1;
}


// A new packet whose every message failed to be written holds nothing but
// its pending header: it is removed, never renamed into place.
void dropEmptyNewPackets() {
  for (auto place = packets.begin(); place != packets.end();) {
    BatchPacket& packet = place->second;
    if (packet.temporary.empty() || packet.onDisk > 0 || !packet.pendingMessages.empty()) {
      ++place;
      continue;
    }
    batch.pendingBytes -= std::min(batch.pendingBytes, packet.pending.size());
    dirtyPackets.erase(std::remove(dirtyPackets.begin(), dirtyPackets.end(), &packet), dirtyPackets.end());
    if (packet.file) {
      openOrder.erase(packet.openPlace);
      auto file = std::move(packet.file);
      file->close();
    }
    fileSystem().remove(packet.temporary);
    settleRunFile();
    place = packets.erase(place);
  }
}

// The current message's journal entry (its packed bytes at start, length
// long, with check, in the packet numbered packet; or no packet).
void journalCurrentMessage(const JournalMessage& where) {
  JournalMessage entry = where;
  if (entry.echoTag.empty() && entry.forwardedUpTo == 0) {
    entry.record = currentHeaderRecord();
    entry.asRead = headerAsRead;
  }
  appendJournalEntry(batch.journalPending, batch.number, entry);
  ++batch.messageEntries;
}

// The batch put on disk in its order, then its marks.
void commitInOrder() {
  dropEmptyNewPackets();
  writeAllPending();
  std::set<std::string> directories;
  for (auto& [name, packet] : packets)
    if (packet.journalNumber >= 0 && packet.file) syncPacket(packet);
  for (auto& [name, packet] : packets) {
    if (packet.journalNumber < 0 || packet.temporary.empty()) continue;
    fileSystem().rename(packet.temporary, packet.path);
    settleRunFile();
    packet.temporary.clear();
    packet.newMessages.clear();
    directories.insert(parentPath(packet.path));
  }
  if (!directories.empty()) {
    std::string renamed = renamedEntry(batch.number);
    journalFile().writeAt(batch.journalLength, renamed);
    batch.journalLength += static_cast<int64_t>(renamed.size());
  }
  for (const std::string& directory : directories) fileSystem().syncDirectory(directory);
  uint32_t number = 0;
  JournalMarks marks;
  int64_t read = readJournal(
      journalFile(), [](const JournalPacket&) {},
      [&number, &marks](const JournalMessage& message) {
        if (batch.revoked.count(number++) == 0) marks.take(message);
      },
      [] {}, JournalReading{batch.journalLength});
  if (read != batch.journalLength) fail(ErrorNumber::kDeviceIoError, "export journal not read back as written");
  endBatchWithMarks(marks);
  startNextBatch();
}


}  // namespace

File& journalFile() {
  if (!journal) journal = fileSystem().open(std::string(kExportJournalName), OpenMode::kReadWriteCreate);
  return *journal;
}

JournalMarks::JournalMarks() { marks_.reserve(kMarksAtOnce); }

void JournalMarks::take(const JournalMessage& message) {
  if (message.forwardedUpTo != 0) {
    noteForwardedTo(message.link, message.forwardedUpTo);
    return;
  }
  if (!message.echoTag.empty()) {
    noteSentTo(message.echoTag, message.link, message.echoNumber);
    return;
  }
  PendingMark& mark = marks_.emplace_back();
  mark.record = message.record;
  std::copy_n(message.asRead.data(), kRecordSize, mark.asRead.data());
  if (marks_.size() < kMarksAtOnce) return;
  writeExportMarks(messageBase(), marks_);
  marks_.clear();
}

void endBatchWithMarks(JournalMarks& marks) {
  writeExportMarks(messageBase(), marks.marks_);
  messageBase().sync();
  saveSentMarks();
  saveForwardedMarks();
  File& file = journalFile();
  file.writeAt(0, std::string(1, '\0'));
  file.sync();
  batch.journalLength = 0;
}

PacketPlace placeOfPacket(const std::string& builtName) {
  auto known = packets.find(builtName);
  if (known != packets.end()) return {known->second.path, true};
  FoundPath found = lookUpCaseInsensitively(builtName);
  return {found.path, found.kind == EntryKind::kFile};
}

void addToPacket(const std::string& builtName, const PacketPlace& where, const std::string& packedMessage,
                 const EchomailCopy* echomail) {
  failIfBroken();
  auto [place, first] = packets.try_emplace(builtName);
  BatchPacket& packet = place->second;
  if (first) {
    packet.path = where.path;
    try {
      openForFirstUse(packet, where.exists);
    } catch (const Failure&) {
      packets.erase(place);
      throw;
    }
  } else if (!packet.file) {
    reopen(packet);
  }
  if (packet.journalNumber < 0) journalPacket(packet);

  std::string_view message = std::string_view(packedMessage).substr(0, packedMessage.size() - kTerminator.size());
  JournalMessage placed;
  placed.packet = static_cast<uint32_t>(packet.journalNumber);
  placed.start = static_cast<uint64_t>(packet.writePoint()) + packet.pending.size();
  placed.length = static_cast<uint32_t>(message.size());
  placed.check = checkOf(message);
  if (echomail) {
    placed.echoTag = echomail->tag;
    placed.link = echomail->link;
    placed.echoNumber = echomail->number;
    placed.record = echomail->record;
    placed.forwardedUpTo = echomail->forwardedUpTo;
  }
  uint32_t number = batch.messageEntries;
  journalCurrentMessage(placed);
  // An echomail's copies are each marked by their own entry; the netmail
  // in hand waits for the export-mark step.
  batch.currentJournaled = echomail == nullptr;
  addPending(packet, message);
  packet.pendingMessages.push_back(number);
  if (!packet.temporary.empty()) packet.newMessages.push_back(number);
  noteWritten(packet);
  if (batch.pendingBytes + batch.journalPending.size() >= kWritePiece) writeAllPending();
}

void markExported() {
  if (batch.currentJournaled) {
    batch.currentJournaled = false;
    return;
  }
  failIfBroken();
  journalCurrentMessage(JournalMessage{});
}

bool batchDue() { return Clock::now() - batch.started >= std::chrono::seconds(kBatchSeconds); }

bool batchCanCommit() { return batch.brokenWith == 0; }

size_t messagesTakenBack() {
  std::set<uint32_t> taken(batch.revoked.begin(), batch.revoked.end());
  for (const auto& [name, packet] : packets) {
    taken.insert(packet.pendingMessages.begin(), packet.pendingMessages.end());
    if (!packet.temporary.empty()) taken.insert(packet.newMessages.begin(), packet.newMessages.end());
  }
  if (batch.currentJournaled) taken.erase(batch.messageEntries - 1);  // the message in hand
  return takenBackEarlier + taken.size();
}

void commitBatch() {
  failIfBroken();
  batch.currentJournaled = false;
  if (batch.messageEntries == 0) return;
  try {
    commitInOrder();
  } catch (const Failure& failure) {
    batch.brokenWith = failure.errorNumber;
    throw;
  }
}


void closeBatchFiles() {
  openOrder.clear();
  for (auto& [name, packet] : packets) {
    if (auto file = std::move(packet.file)) file->close();
    // A new packet that its batch did not get to rename goes; its messages
    // are not marked, and go out with a later run.
    if (!packet.temporary.empty()) {
      try {
        fileSystem().remove(packet.temporary);
        settleRunFile();
      } catch (const Failure&) {
        // The next run's journal check removes it.
      }
      packet.temporary.clear();
    }
  }
  if (auto file = std::move(journal)) file->close();
}

void resetExportBatch() {
  openOrder.clear();
  dirtyPackets.clear();
  packets.clear();
  batch = Batch{};
  journal.reset();
  takenBackEarlier = 0;
  forgetSentMarks();
  forgetForwardedMarks();
}
