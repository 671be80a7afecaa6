// The toss batch: the journal written ahead of the postings, the end of a
// batch, and the finishing of one that a stopped run left.
#include "toss/toss_batch.h"

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "common/check.h"
#include "common/child_process.h"
#include "common/file_system.h"
#include "common/number.h"
#include "common/program_state.h"
#include "common/text.h"
#include "msgbase/message_header.h"
#include "msgbase/record_layout.h"
#include "toss/dupe_history.h"
#include "toss/toss_journal.h"
#include "toss/toss_state.h"

namespace {

using Clock = std::chrono::steady_clock;

// Lines for the history gathered while a stopped batch is finished, written
// at a time.
constexpr size_t kLinesAtOnce = 64 * 1024;
const std::string kEnded(1, '\0');

struct Removal {
  std::string path;
  std::string name;
};

// A number for a batch that no batch before it in the journal file had.
uint32_t newBatchNumber() {
  static uint32_t last = static_cast<uint32_t>(Clock::now().time_since_epoch().count()) ^
                         static_cast<uint32_t>(currentProcessId()) << 16;
  return ++last;
}

struct TossBatch {
  bool underWay = false;        // its start entry is on disk
  uint32_t number = 0;
  int64_t journalLength = 0;    // where the next entry goes
  bool clockRunning = false;
  Clock::time_point started;
  std::vector<Removal> removals;
  std::string entry;            // the posted entry being written, its room kept
};

TossBatch batch;

File& journalFile() {
  if (!tossFiles.journal)
    tossFiles.journal = fileSystem().open(std::string(kTossJournalName), OpenMode::kReadWriteCreate);
  return *tossFiles.journal;
}

void startClock() {
  if (batch.clockRunning) return;
  batch.clockRunning = true;
  batch.started = Clock::now();
}

void beginBatch() {
  batch.number = newBatchNumber();
  std::string start = tossJournalStart(batch.number, static_cast<uint64_t>(historyLength()));
  File& journal = journalFile();
  journal.writeAt(0, start);
  journal.sync();
  batch.journalLength = static_cast<int64_t>(start.size());
  batch.underWay = true;
  startClock();
}

std::string fieldText(int value) { return " " + std::to_string(value); }


// One message file a stopped batch posted into, as the recovery sees it.
struct StoppedFile {
  MessageFile* file = nullptr;          // nothing: a conference's file that is gone
  std::unique_ptr<MessageFile> opened;  // a conference's file, opened for the recovery
  int nextAvailable = 0;                // as its checkpoint gave it before the recovery
  struct FirstGone {
    int number;
    int record;
  };
  std::optional<FirstGone> firstGone;   // its first message from the first missing one on
};

// What a stopped batch left: each file's view of its postings.
class StoppedBatch {
 public:
  explicit StoppedBatch(MessageFile& base) { addFile(std::string(), &base, nullptr); }

  // Takes the next posted entry: its line kept while every entry so far
  // has its message in its file.
  void take(const JournaledPosting& posting, uint64_t historyLength) {
    if (!history_) openHistoryAt(historyLength);
    StoppedFile& file = fileOf(posting.messageFile);
    if (!missingSeen_ && !inFile(file, posting)) missingSeen_ = true;
    if (missingSeen_) {
      if (!file.firstGone) file.firstGone = StoppedFile::FirstGone{posting.number, posting.record};
      return;
    }
    lines_.append(posting.line);
    if (lines_.size() >= kLinesAtOnce) writeLines();
  }

  // The history cut back to the batch's start and given the lines kept;
  // each checkpoint put back where it lists a message that is not kept.
  void finish(uint64_t historyLength) {
    if (!history_) openHistoryAt(historyLength);
    writeLines();
    history_->sync();
    history_->close();
    history_.reset();
    for (auto& [name, stopped] : files_) {
      if (!stopped.file) continue;
      if (stopped.firstGone && stopped.nextAvailable > stopped.firstGone->record) {
        CheckpointRecord checkpoint = stopped.file->readCheckpoint();
        checkpoint.put(CheckpointLayout::kHighestMessageNumber, fieldText(stopped.firstGone->number - 1));
        checkpoint.put(CheckpointLayout::kNextAvailableRecord, fieldText(stopped.firstGone->record));
        stopped.file->writeCheckpoint(checkpoint);
      }
      stopped.file->sync();
    }
    for (auto& [name, stopped] : files_)
      if (auto opened = std::move(stopped.opened)) opened->close();
  }

 private:
  void addFile(const std::string& name, MessageFile* file, std::unique_ptr<MessageFile> opened) {
    StoppedFile& stopped = files_[name];
    stopped.file = file;
    stopped.opened = std::move(opened);
    if (file)
      stopped.nextAvailable = static_cast<int>(
          numberValue(file->readCheckpoint().field(CheckpointLayout::kNextAvailableRecord)));
  }

  StoppedFile& fileOf(std::string_view messageFile) {
    std::string name(messageFile);
    auto found = files_.find(name);
    if (found != files_.end()) return found->second;
    if (!fileSystem().isRegularFile(name)) {
      addFile(name, nullptr, nullptr);
    } else {
      std::unique_ptr<MessageFile> opened = MessageFile::open(name);
      MessageFile* file = opened.get();
      addFile(name, file, std::move(opened));
    }
    return files_[name];
  }

  static bool inFile(StoppedFile& stopped, const JournaledPosting& posting) {
    if (!stopped.file) return false;
    MessageFile& base = *stopped.file;
    if (posting.record < 2 || posting.count < 1 || stopped.nextAvailable < posting.record + posting.count) return false;
    // The file must hold the message's last record whole.
    if (!base.readWholeRecord(posting.record + posting.count - 1)) return false;
    std::string records;
    base.readRecords(posting.record, posting.count, records);
    return trimTrailingBlanks(HeaderLayout::kNumber.in(records)) == std::to_string(posting.number) &&
           checkOf(std::string_view(records).substr(kRecordSize)) == posting.textCheck;
  }

  void openHistoryAt(uint64_t historyLength) {
    history_ = fileSystem().open(std::string(kHistoryName), OpenMode::kReadWriteCreate);
    int64_t size = history_->size();
    int64_t start = static_cast<int64_t>(historyLength);
    if (size > start) history_->truncate(start);
    historyEnd_ = std::min(size, start);
  }

  void writeLines() {
    if (lines_.empty()) return;
    history_->writeAt(historyEnd_, lines_);
    historyEnd_ += static_cast<int64_t>(lines_.size());
    lines_.clear();
  }

  // By the name the journal gives; the message base's is empty.
  std::map<std::string, StoppedFile> files_;
  std::unique_ptr<File> history_;
  int64_t historyEnd_ = 0;
  std::string lines_;
  bool missingSeen_ = false;
};

}  // namespace

void finishStoppedTossBatch() {
  std::string name(kTossJournalName);
  if (!fileSystem().isRegularFile(name)) return;
  std::unique_ptr<File> journal = fileSystem().open(name, OpenMode::kUpdateExisting);
  StoppedBatch stopped(*tossFiles.messageBase);
  uint64_t historyLength = 0;
  bool found = readTossJournal(*journal, historyLength,
                               [&](const JournaledPosting& posting) { stopped.take(posting, historyLength); });
  if (found) {
    stopped.finish(historyLength);
    journal->writeAt(0, kEnded);
  }
  // The end of the last batch on disk before this run changes the history.
  journal->sync();
  journal->close();
}

void journalPosting(const PostedMessage& posted, std::string_view records, std::string_view historyLine,
                    std::string_view conferenceFile) {
  if (!batch.underWay) beginBatch();
  JournaledPosting posting;
  posting.number = posted.number;
  posting.record = posted.firstRecord;
  posting.count = posted.recordCount;
  posting.textCheck = checkOf(records.substr(std::min(records.size(), kRecordSize)));
  posting.line = historyLine;
  posting.messageFile = conferenceFile;
  writeTossJournalPosting(batch.entry, batch.number, posting);
  journalFile().writeAt(batch.journalLength, batch.entry);
  batch.journalLength += static_cast<int64_t>(batch.entry.size());
}

void removeWhenBatchEnds(const std::string& path, const std::string& name) {
  batch.removals.push_back({path, name});
  startClock();
}

bool tossBatchDue() {
  return batch.clockRunning && Clock::now() - batch.started >= std::chrono::seconds(kTossBatchSeconds);
}

void endTossBatch() {
  if (batch.underWay) {
    syncHistory();
    tossFiles.messageBase->sync();
    for (TossConference& conference : tossFiles.conferences) {
      if (!conference.postedInBatch) continue;
      conference.file->sync();
      conference.postedInBatch = false;
    }
    if (tossFiles.users) tossFiles.users->sync();
    journalFile().writeAt(0, kEnded);
    batch.underWay = false;
  }
  batch.clockRunning = false;
  std::vector<Removal> removals;
  removals.swap(batch.removals);
  std::string current = std::move(tossState.currentItem);
  for (const Removal& removal : removals) {
    tossState.currentItem = removal.name;  // what a failure names
    fileSystem().remove(removal.path);
  }
  tossState.currentItem = std::move(current);
}

void resetTossBatch() { batch = TossBatch{}; }
