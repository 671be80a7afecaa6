// Reading, settling, bounding and appending the history of tossed netmail and echomail.
#include "toss/dupe_history.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/number.h"
#include "common/text.h"
#include "echo/echo_areas.h"
#include "msgbase/record_layout.h"
#include "toss/netmail_text.h"
#include "toss/toss_state.h"

namespace {

const std::string kNewSuffix = ".new";
static_assert(kMostNameBytes <= kMostToNameBytes, "a to-name the toss keeps is kept whole in its line");
static_assert(kMaxTagLength <= kMostTagBytes, "an area's tag is kept whole in its keys");
constexpr std::string_view kSeenByLine = "SEEN-BY:";

std::unordered_set<std::string> keys;
int64_t historyEnd = 0;        // where the next line goes
std::string lastLine;          // of the last notePosting
std::string notedLines;        // of the postings under way, not yet confirmed
std::string pendingLines;      // confirmed and not yet written
// Lines written to the history at a time.
constexpr size_t kLinesAtOnce = 64 * 1024;

std::string historyPath() { return std::string(kHistoryName); }

// 64-bit FNV-1a: a stable digest, the same in every build and run.
uint64_t digest(std::string_view bytes, uint64_t hash) {
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// A key as a line stores it.
std::string storedKey(std::string_view key) {
  std::string stored;
  appendStorable(stored, key.substr(0, kMostKeyBytes));
  return stored;
}

// True when a line stores the key as it is: within its bound, with no tab
// or line end.
bool storedAsItIs(std::string_view key) {
  if (key.size() > kMostKeyBytes) return false;
  for (char c : key)
    if (c == kHistorySeparator || c == '\n' || c == '\r') return false;
  return true;
}

// True when the message base holds the message a "?" line was written for:
// the checkpoint lists its record, and the header there is active, carries
// the number and is addressed to the name.
bool isInMessageBase(MessageFile& base, const HistoryLine& line) {
  CheckpointRecord checkpoint = base.readCheckpoint();
  if (line.record < 2 || numberValue(checkpoint.field(CheckpointLayout::kNextAvailableRecord)) <= line.record)
    return false;
  std::optional<std::string> header = base.readWholeRecord(line.record);
  if (!header) return false;
  using namespace HeaderLayout;
  return kActiveFlag.in(*header)[0] == kActive &&
         trimTrailingBlanks(kNumber.in(*header)) == std::to_string(line.number) &&
         trimTrailingBlanks(kToName.in(*header)) == trimTrailingBlanks(fitToWidth(upperCase(line.toName), kToName.width));
}

// Counts a history's lines by kind (a kind is the tag keyArea gives: empty
// for the netmail) and the echomail's all together.
class LineCount {
 public:
  // Counts one more line of the kind; true while its kind and, for an
  // echomail's, all areas together are within limit and echomailLimit.
  bool add(std::string_view kind, size_t limit, size_t echomailLimit) {
    if (++byKind_[kind] > limit) return false;
    return kind.empty() || ++echomail_ <= echomailLimit;
  }

 private:
  std::unordered_map<std::string_view, size_t> byKind_;
  size_t echomail_ = 0;
};

// The rewrite of a long history: the newest kHistoryKeep lines of each kind,
// of the echomail kept the newest kEchomailHistoryKeep, into
// TARSIER.DUP.new, in their order, synced, the old file removed, the new
// one renamed into place.
void shortenHistory(const std::string& bytes, const std::vector<size_t>& lineStarts,
                    const std::vector<std::string_view>& kinds) {
  std::vector<bool> kept(lineStarts.size());
  LineCount counted;
  for (size_t i = lineStarts.size(); i-- > 0;) kept[i] = counted.add(kinds[i], kHistoryKeep, kEchomailHistoryKeep);
  std::string shorterBytes;
  for (size_t i = 0; i < lineStarts.size(); ++i) {
    if (!kept[i]) continue;
    size_t end = i + 1 < lineStarts.size() ? lineStarts[i + 1] : bytes.size();
    shorterBytes.append(bytes, lineStarts[i], end - lineStarts[i]);
  }
  std::string newPath = historyPath() + kNewSuffix;
  {
    std::unique_ptr<File> shorter = fileSystem().open(newPath, OpenMode::kCreateEmpty);
    shorter->writeAt(0, shorterBytes);
    shorter->sync();
    shorter->close();
  }
  tossFiles.history->close();
  tossFiles.history.reset();
  fileSystem().remove(historyPath());
  fileSystem().rename(newPath, historyPath());
  fileSystem().syncDirectory(parentDirectoryOf(historyPath()));
  tossFiles.history = fileSystem().open(historyPath(), OpenMode::kReadWriteCreate);
}

// A shortening that a killed run left half done: the new file is complete
// once the old one is gone.
void finishShortening() {
  std::string newPath = historyPath() + kNewSuffix;
  if (!fileSystem().isRegularFile(newPath)) return;
  if (fileSystem().isRegularFile(historyPath())) {
    fileSystem().remove(newPath);
  } else {
    fileSystem().rename(newPath, historyPath());
    fileSystem().syncDirectory(parentDirectoryOf(historyPath()));
  }
}

}  // namespace

std::string dupeKey(std::string_view msgid, std::string_view sender, std::string_view fromName,
                    std::string_view toName, std::string_view dateTime, std::string_view subject,
                    std::string_view text) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  std::string_view last = msgid.empty() ? text : std::string_view();
  for (std::string_view field : {msgid, sender, fromName, toName, dateTime, subject, last}) {
    hash = digest(field, hash);
    hash = digest(std::string_view("\0", 1), hash);  // keeps "ab","c" apart from "a","bc"
  }
  return msgid.empty() ? digestKey(hash) : msgidKey(msgid, hash);
}

std::string echomailDupeKey(std::string_view tag, std::string_view msgid, std::string_view fromName,
                            std::string_view toName, std::string_view dateTime, std::string_view subject,
                            std::string_view text) {
  if (msgid.empty()) {
    size_t seenBy = text.substr(0, kSeenByLine.size()) == kSeenByLine ? 0 : text.find("\r" + std::string(kSeenByLine));
    text = text.substr(0, seenBy);
  }
  return areaKey(tag, dupeKey(msgid, {}, fromName, toName, dateTime, subject, text));
}

std::string earlierDupeKey(std::string_view msgid) {
  std::string key(kMsgidKeyLabel);
  appendStorable(key, msgid);
  return key;
}

void openHistory(MessageFile& messageBase) {
  resetHistory();
  finishShortening();
  tossFiles.history = fileSystem().open(historyPath(), OpenMode::kReadWriteCreate);
  File& file = *tossFiles.history;
  // Of a history longer than its bound only the end is read, from a line's start.
  int64_t size = file.size();
  int64_t base = std::max<int64_t>(0, size - static_cast<int64_t>(kMostHistoryBytes));
  std::string bytes = file.readAt(base, static_cast<size_t>(size - base));
  bool tooLong = base > 0;
  if (tooLong) {
    size_t firstEnd = bytes.find('\n');
    bytes.erase(0, firstEnd == std::string::npos ? bytes.size() : firstEnd + 1);
    base = size - static_cast<int64_t>(bytes.size());
  }
  size_t complete = bytes.rfind('\n');
  complete = complete == std::string::npos ? 0 : complete + 1;
  if (complete < bytes.size()) {  // a line torn by a crash: its posting never began
    file.truncate(base + static_cast<int64_t>(complete));
    bytes.resize(complete);
  }

  std::vector<size_t> lineStarts;
  std::vector<std::string_view> kinds;
  LineCount counted;
  bool pastLimit = false;
  for (size_t start = 0; start < bytes.size();) {
    size_t end = bytes.find('\n', start);
    HistoryLine line = parseHistoryLine(std::string_view(bytes).substr(start, end - start));
    bool last = end + 1 == bytes.size();
    if (line.state == kPendingState && last && !isInMessageBase(messageBase, line)) {
      file.truncate(base + static_cast<int64_t>(start));
      bytes.resize(start);
      break;
    }
    if (line.state == kPendingState && last) {
      file.writeAt(base + static_cast<int64_t>(start), std::string(1, kPostedState));
      bytes[start] = kPostedState;
    }
    lineStarts.push_back(start);
    // The key is the line's end: its kind a view of the bytes read.
    std::string_view kind = keyArea(std::string_view(bytes).substr(end - line.key.size(), line.key.size()));
    kinds.push_back(kind);
    if (!counted.add(kind, kHistoryLimit, kEchomailHistoryLimit)) pastLimit = true;
    if (end - start <= kMostLineBytes) keys.insert(line.key);
    start = end + 1;
  }
  file.sync();
  if (tooLong || pastLimit) {
    shortenHistory(bytes, lineStarts, kinds);
    openHistory(messageBase);
    return;
  }
  historyEnd = base + static_cast<int64_t>(bytes.size());
}

bool seenBefore(const std::string& key) {
  return (storedAsItIs(key) ? keys.count(key) : keys.count(storedKey(key))) != 0;
}

const std::string& notePosting(const std::string& key, const PostedMessage& posted, std::string_view toName) {
  writeHistoryLine(lastLine, kPostedState, posted.number, posted.firstRecord, toName, key);
  keys.insert(storedAsItIs(key) ? key : storedKey(key));
  notedLines += lastLine;
  return lastLine;
}

void confirmPostings() {
  pendingLines += notedLines;
  notedLines.clear();
  if (pendingLines.size() >= kLinesAtOnce) writeHistoryLines();
}

void writeHistoryLines() {
  if (pendingLines.empty()) return;
  tossFiles.history->writeAt(historyEnd, pendingLines);
  historyEnd += static_cast<int64_t>(pendingLines.size());
  pendingLines.clear();
}

void syncHistory() {
  writeHistoryLines();
  tossFiles.history->sync();
}

int64_t historyLength() { return historyEnd + static_cast<int64_t>(pendingLines.size()); }

size_t historySize() { return keys.size(); }

void resetHistory() {
  keys.clear();
  historyEnd = 0;
  lastLine.clear();
  notedLines.clear();
  pendingLines.clear();
}
