// Finishing the batch that a stopped run left in the journal.
#include "packet/batch_recovery.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_system.h"
#include "outbound/busy_flags.h"
#include "packet/batch_marks.h"
#include "packet/export_journal.h"
#include "pktformat/packet_layout.h"

namespace {

const std::string kTerminator(PacketLayout::kTerminatorSize, '\0');

struct RecoveredMessage {
  uint64_t start;
  uint32_t length;
  uint32_t check;
  uint32_t number;  // among the journal's messages
};

struct RecoveredPacket {
  JournalPacket entry;
  std::vector<RecoveredMessage> messages;
};

// Marks as sent the messages of a packet whose bytes are whole in its file,
// in the order written, and cuts the file back after the last of them when
// what follows is the stopped batch's own unfinished work.
void verifyPacket(const RecoveredPacket& packet, const std::string& name, std::vector<bool>& sent) {
  auto file = fileSystem().open(name, OpenMode::kUpdateExisting);
  int64_t length = file->size();
  int64_t first = packet.entry.isNew ? static_cast<int64_t>(PacketLayout::kHeaderSize)
                                     : static_cast<int64_t>(packet.entry.base);
  int64_t batchEnd = first;
  for (const RecoveredMessage& message : packet.messages)
    batchEnd = std::max(batchEnd, static_cast<int64_t>(message.start + message.length));
  std::string content = length > first ? file->readAt(first, static_cast<size_t>(length - first)) : "";
  int64_t wholeEnd = first;
  for (const RecoveredMessage& message : packet.messages) {
    int64_t start = static_cast<int64_t>(message.start);
    int64_t end = start + message.length;
    if (start != wholeEnd || end > length) break;
    std::string_view bytes = std::string_view(content).substr(static_cast<size_t>(start - first), message.length);
    if (checkOf(bytes) != message.check) break;
    sent[message.number] = true;
    wholeEnd = end;
  }
  int64_t terminatorEnd = wholeEnd + static_cast<int64_t>(kTerminator.size());
  const std::string& terminator = wholeEnd == static_cast<int64_t>(packet.entry.base) && !packet.entry.isNew
                                      ? packet.entry.terminator
                                      : kTerminator;
  bool endsRight = length == terminatorEnd &&
                   content.compare(static_cast<size_t>(wholeEnd - first), kTerminator.size(), terminator) == 0;
  // Bytes past the batch's own end are another program's: left alone.
  bool ours = length <= batchEnd + static_cast<int64_t>(kTerminator.size());
  if (!endsRight && ours && length >= wholeEnd) {
    file->truncate(wholeEnd);
    file->writeAt(wholeEnd, terminator);
  }
  file->sync();
  file->close();
}

// What became of one packet of the stopped batch, whose run had renamed its
// new packets into place (renamed) or not.
void settlePacket(const RecoveredPacket& packet, bool renamed, std::vector<bool>& sent) {
  const JournalPacket& entry = packet.entry;
  auto markAllSent = [&] {
    for (const RecoveredMessage& message : packet.messages) sent[message.number] = true;
  };
  if (entry.isNew && fileSystem().identityOf(entry.temporary)) {
    fileSystem().remove(entry.temporary);  // never renamed, never seen by the mailer
    return;
  }
  std::optional<FileIdentity> now = fileSystem().identityOf(entry.path);
  if (!now || !(*now == entry.identity)) {
    // Gone or replaced: the mailer has sent it. A new packet not renamed
    // before its run stopped was removed by that run (or this one's start)
    // instead: its messages go out again.
    if (!entry.isNew || renamed) markAllSent();
    return;
  }
  verifyPacket(packet, entry.path, sent);
}

}  // namespace

std::string finishUnfinishedBatch() {
  if (!fileSystem().isRegularFile(std::string(kExportJournalName))) return "";
  File& file = journalFile();
  std::vector<RecoveredPacket> stopped;
  uint32_t messages = 0;
  bool renamed = false;
  readJournal(
      file, [&stopped](const JournalPacket& packet) { stopped.push_back({packet, {}}); },
      [&stopped, &messages](const JournalMessage& message) {
        uint32_t number = messages++;
        if (message.packet < stopped.size())
          stopped[message.packet].messages.push_back({message.start, message.length, message.check, number});
      },
      [&renamed] { renamed = true; });
  if (stopped.empty() && messages == 0) return "";  // nothing left to finish
  for (const RecoveredPacket& packet : stopped) {
    std::string directory = parentPath(packet.entry.path);
    std::string flag = busyFlagPath(directory, lastComponent(packet.entry.path).substr(0, 8));
    if (fileSystem().isDirectory(directory) && !holdNodeFlag(flag)) return flag;
  }
  std::vector<bool> sent(messages, false);
  for (const RecoveredPacket& packet : stopped) settlePacket(packet, renamed, sent);
  uint32_t number = 0;
  JournalMarks marks;
  readJournal(
      file, [](const JournalPacket&) {},
      [&number, &sent, &marks](const JournalMessage& message) {
        bool withoutPacket = message.packet == JournalLayout::kNoPacket;
        if (withoutPacket || sent[number]) marks.take(message);
        ++number;
      });
  endBatchWithMarks(marks);
  return "";
}
