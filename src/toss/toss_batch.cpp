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
#include "echo/forwarding_queue.h"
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
  std::string entries;          // the journal entries made ready, not yet written, their room kept
  std::string copies;           // the forwarded copies made ready, not yet queued
  uint64_t copiesStart = 0;     // where they go in the queue
  bool queued = false;          // copies added to the forwarding queue in the batch
};

// The forwarding queue's marks as the toss opened it, and where it adds to
// it: the committed mark's place, moved on by every copy added.
QueueMarks queueMarks;
uint64_t queueEnd = 0;

TossBatch batch;

File& journalFile() {
  if (!tossFiles.journal)
    tossFiles.journal = fileSystem().open(std::string(kTossJournalName), OpenMode::kReadWriteCreate);
  return *tossFiles.journal;
}

// The forwarding queue, opened on first use in the run and cut back to its
// committed mark: what lies past it is an emptying that stopped half-way.
File& forwardingQueue() {
  if (!tossFiles.forwardingQueue) {
    std::unique_ptr<File> queue = fileSystem().open(std::string(kForwardingQueueName), OpenMode::kReadWriteCreate);
    QueueMarks marks = readQueueMarks(*queue);
    if (queue->size() < static_cast<int64_t>(kQueueStart)) writeQueueMarks(*queue, marks);
    int64_t committed = placeInFile(marks, marks.committed);
    if (queue->size() > committed) queue->truncate(committed);
    queueMarks = marks;
    queueEnd = marks.committed;
    tossFiles.forwardingQueue = std::move(queue);
  }
  return *tossFiles.forwardingQueue;
}

// The queue put on disk with its committed mark at its end.
void commitForwardingQueue() {
  File& queue = forwardingQueue();
  queue.sync();
  QueueMarks marks = readQueueMarks(queue);
  marks.committed = queueEnd;
  writeQueueMarks(queue, marks);
  queue.sync();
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
  // has its message in its file (an echomail's waits for its copies).
  void take(const JournaledPosting& posting, uint64_t historyLength) {
    if (!history_) openHistoryAt(historyLength);
    settleEchomail(true);  // an earlier version's echomail, which has no forwarded entry
    StoppedFile& file = fileOf(posting.messageFile);
    if (!missingSeen_ && !inFile(file, posting)) missingSeen_ = true;
    if (missingSeen_) {
      markGone(file, posting.number, posting.record);
      return;
    }
    if (!posting.messageFile.empty()) {
      echomail_ = WaitingEchomail{std::string(posting.messageFile), posting.number, posting.record,
                                  std::string(posting.line)};
      return;
    }
    keepLine(posting.line);
  }

  // Takes the forwarded entry of the echomail before it: kept with it when
  // the queue holds its copies whole, right after those kept before.
  // Copies before the committed mark are the batch's whose end moved it
  // there (and may have been sent and emptied since).
  void takeForwarding(const JournaledForwarding& forwarding) {
    if (!echomail_) return;
    bool whole = forwarding.start == forwarding.end;
    if (!whole) openQueue();
    if (!whole && queue_ && forwarding.end > forwarding.start) {
      if (forwarding.end <= marks_.committed) {
        whole = true;
      } else if (forwarding.start == queueKept_ && wholeEntries(*queue_, marks_, forwarding.start, forwarding.end)) {
        whole = true;
        queueKept_ = forwarding.end;
      }
    }
    settleEchomail(whole);
  }

  // The history cut back to the batch's start and given the lines kept;
  // each checkpoint put back where it lists a message that is not kept;
  // the forwarding queue cut back to the copies kept.
  void finish(uint64_t historyLength) {
    if (!history_) openHistoryAt(historyLength);
    settleEchomail(false);  // stopped before its forwarded entry
    writeLines();
    openQueue();
    finishQueue();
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
  // An echomail whose message is in its file, waiting for its forwarded entry.
  struct WaitingEchomail {
    std::string file;
    int number = 0;
    int record = 0;
    std::string line;
  };

  void keepLine(std::string_view line) {
    lines_.append(line);
    if (lines_.size() >= kLinesAtOnce) writeLines();
  }

  static void markGone(StoppedFile& file, int number, int record) {
    if (!file.firstGone) file.firstGone = StoppedFile::FirstGone{number, record};
  }

  void settleEchomail(bool kept) {
    if (!echomail_) return;
    WaitingEchomail echomail = std::move(*echomail_);
    echomail_.reset();
    if (kept) {
      keepLine(echomail.line);
      return;
    }
    missingSeen_ = true;
    markGone(fileOf(echomail.file), echomail.number, echomail.record);
  }

  // The queue, when there is one, opened at first need.
  void openQueue() {
    std::string name(kForwardingQueueName);
    if (queue_ || queueLooked_ || !fileSystem().isRegularFile(name)) {
      queueLooked_ = true;
      return;
    }
    queueLooked_ = true;
    queue_ = fileSystem().open(name, OpenMode::kUpdateExisting);
    marks_ = readQueueMarks(*queue_);
    queueKept_ = marks_.committed;
  }

  void finishQueue() {
    if (!queue_) return;
    QueueMarks marks = marks_;
    marks.committed = std::max(marks.committed, queueKept_);
    int64_t committed = placeInFile(marks, marks.committed);
    if (queue_->size() > committed) queue_->truncate(committed);
    writeQueueMarks(*queue_, marks);
    queue_->sync();
    queue_->close();
    queue_.reset();
  }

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
  std::optional<WaitingEchomail> echomail_;
  std::unique_ptr<File> queue_;  // the forwarding queue, when there is one
  bool queueLooked_ = false;
  QueueMarks marks_;             // as the queue was found
  uint64_t queueKept_ = 0;       // the end of the copies kept
};

}  // namespace

void finishStoppedTossBatch() {
  std::string name(kTossJournalName);
  if (!fileSystem().isRegularFile(name)) return;
  std::unique_ptr<File> journal = fileSystem().open(name, OpenMode::kUpdateExisting);
  StoppedBatch stopped(*tossFiles.messageBase);
  uint64_t historyLength = 0;
  bool found = readTossJournal(*journal, historyLength,
                               [&](const JournaledPosting& posting) { stopped.take(posting, historyLength); },
                               [&](const JournaledForwarding& forwarding) { stopped.takeForwarding(forwarding); });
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
  appendTossJournalPosting(batch.entries, batch.number, posting);
}

void writeJournaledPostings() {
  if (batch.entries.empty()) return;
  journalFile().writeAt(batch.journalLength, batch.entries);
  batch.journalLength += static_cast<int64_t>(batch.entries.size());
  batch.entries.clear();
}

void journalForwardedCopies(std::string_view entries) {
  JournaledForwarding forwarding;
  if (!entries.empty()) {
    forwardingQueue();
    if (batch.copies.empty()) batch.copiesStart = queueEnd;
    forwarding = {queueEnd, queueEnd + entries.size()};
    queueEnd = forwarding.end;
    batch.copies.append(entries);
  }
  std::string entry = tossJournalForwarding(batch.number, forwarding);
  batch.entries += entry;
}

void writeQueuedCopies() {
  if (batch.copies.empty()) return;
  forwardingQueue().writeAt(placeInFile(queueMarks, batch.copiesStart), batch.copies);
  batch.copies.clear();
  batch.queued = true;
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
    // The files the batch posted into, and with the base the users file's
    // mail flags.
    if (tossFiles.messageBasePostedInBatch) {
      tossFiles.messageBase->sync();
      if (tossFiles.users) tossFiles.users->sync();
      tossFiles.messageBasePostedInBatch = false;
    }
    for (TossConference& conference : tossFiles.conferences) {
      if (!conference.postedInBatch) continue;
      conference.file->sync();
      conference.postedInBatch = false;
    }
    if (batch.queued) commitForwardingQueue();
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
