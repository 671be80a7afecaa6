// The group of tossed messages: planned per message file, journaled, written
// and reported in the packet's order.
#include "toss/posting_group.h"

#include <algorithm>
#include <vector>

#include "board/node_records.h"
#include "console/activity_log.h"
#include "console/activity_log_lines.h"
#include "console/console.h"
#include "toss/dupe_history.h"
#include "toss/toss_batch.h"
#include "toss/users_file.h"

namespace {

struct PostingGroup {
  std::vector<WaitingPosting> postings;
  size_t bytes = 0;
};

PostingGroup group;

// The group's postings into one message file, planned: which of the group
// they are, in order, their messages (moved out of the group) and where
// they go.
struct FilePlan {
  TossConference* conference = nullptr;  // none: the message base
  std::vector<size_t> members;           // indexes into the group
  std::vector<NewMessage> messages;
  PlannedAppend plan;
};

MessageFile& fileOf(const FilePlan& file) {
  return file.conference ? *file.conference->file : *tossFiles.messageBase;
}

int& activeMessagesOf(const FilePlan& file) {
  return file.conference ? file.conference->activeMessages : tossState.activeMessages;
}

// The group's postings sorted by file, each file in the order of its first posting.
std::vector<FilePlan> filesOfGroup() {
  std::vector<FilePlan> files;
  for (size_t i = 0; i < group.postings.size(); ++i) {
    TossConference* conference = group.postings[i].conference;
    auto found = std::find_if(files.begin(), files.end(), [&](const FilePlan& f) { return f.conference == conference; });
    if (found == files.end()) found = files.insert(files.end(), FilePlan{conference, {}, {}, {}});
    found->members.push_back(i);
    found->messages.push_back(std::move(group.postings[i].message));
  }
  return files;
}

// Plans each file's postings from its checkpoint as read now (the message
// base's with the caller check); returns how many of the group go out: all,
// or those before the first one a file refused as full.
size_t planFiles(std::vector<FilePlan>& files, const CheckpointRecord& baseCheckpoint) {
  size_t cut = group.postings.size();
  for (FilePlan& file : files) {
    MessageFile& messageFile = fileOf(file);
    CheckpointRecord checkpoint = file.conference ? messageFile.readCheckpoint() : baseCheckpoint;
    Appending appending;
    appending.activeMessages = activeMessagesOf(file);
    appending.checkpointAsRead = &checkpoint;
    file.plan = messageFile.planAppend(file.messages, appending);
    if (file.plan.full && file.plan.posted.size() < file.members.size() && file.members[file.plan.posted.size()] < cut) {
      cut = file.members[file.plan.posted.size()];
      tossState.outcome = PacketOutcome::kMessageFileFull;
      tossState.fullMessageFile = messageFile.path();
      tossState.fullArea = file.conference ? file.conference->area.tag : std::string();
      tossState.fullReason = file.plan.full->what();
    }
  }
  return cut;
}

// Leaves out of each file's plan the postings from the cut on.
void cutPlans(std::vector<FilePlan>& files, size_t cut) {
  for (FilePlan& file : files) {
    size_t keep = 0, bytes = 0;
    while (keep < file.plan.posted.size() && file.members[keep] < cut) {
      bytes += static_cast<size_t>(file.plan.posted[keep].recordCount) * kRecordSize;
      ++keep;
    }
    file.plan.posted.resize(keep);
    file.plan.records.resize(bytes);
  }
}

// Where each of the group's first count postings goes, in the group's
// order, with its records.
struct PlacedPosting {
  const NewMessage* message = nullptr;
  PostedMessage posted;
  std::string_view records;
};

std::vector<PlacedPosting> placePostings(const std::vector<FilePlan>& files, size_t count) {
  std::vector<PlacedPosting> placed(count);
  for (const FilePlan& file : files) {
    std::string_view records = file.plan.records;
    for (size_t n = 0; n < file.plan.posted.size(); ++n) {
      size_t size = static_cast<size_t>(file.plan.posted[n].recordCount) * kRecordSize;
      placed[file.members[n]] = {&file.messages[n], file.plan.posted[n], records.substr(0, size)};
      records.remove_prefix(size);
    }
  }
  return placed;
}

void journalGroup(const std::vector<PlacedPosting>& placed) {
  for (size_t i = 0; i < placed.size(); ++i) {
    const WaitingPosting& posting = group.postings[i];
    std::string_view file = posting.conference ? std::string_view(posting.conference->area.messageFile) : std::string_view();
    const std::string& toName = placed[i].message->toName;
    journalPosting(placed[i].posted, placed[i].records, notePosting(posting.key, placed[i].posted, toName), file);
    if (posting.conference) journalForwardedCopies(posting.copies);
  }
  writeJournaledPostings();
}

void writeFiles(std::vector<FilePlan>& files) {
  Appending appending;
  appending.sync = AppendSync::kLeftToCaller;
  for (FilePlan& file : files) {
    if (file.plan.posted.empty()) continue;
    appending.checkpointAsRead = &file.plan.checkpoint;
    fileOf(file).writePlanned(file.plan, appending);
    int count = static_cast<int>(file.plan.posted.size());
    activeMessagesOf(file) += count;
    tossState.posted += count;
    if (file.conference) file.conference->postedInBatch = true;
    else tossState.postedIntoMessageBase = tossFiles.messageBasePostedInBatch = true;
  }
}

void reportPosted(const WaitingPosting& posting, const PlacedPosting& placed) {
  if (!posting.conference) noteMailWaiting(placed.message->toName);
  std::string line = posting.reportLine + " (message " + std::to_string(placed.posted.number) + ")";
  activityLog.writeLine(line);
  console.writeLine(std::string_view(line).substr(0, kConsoleColumns - 1));
  if (!posting.unknownCharset.empty()) activityLog.writeLine(std::string(kUnknownCharsetLabel) + posting.unknownCharset);
}

void emptyGroup() {
  group.postings.clear();
  group.bytes = 0;
}

}  // namespace

void groupPosting(WaitingPosting posting) {
  // What its message and copies hold, for the group's bound.
  for (const std::string& line : posting.message.textLines) group.bytes += line.size() + 1;
  group.bytes += posting.copies.size();
  group.postings.push_back(std::move(posting));
  if (group.postings.size() >= kMostGroupedPostings || group.bytes >= kMostGroupedBytes) postGroup();
}

bool waitingInGroup(const std::string& key) {
  return std::any_of(group.postings.begin(), group.postings.end(),
                     [&](const WaitingPosting& posting) { return posting.key == key; });
}

void postGroup() {
  if (group.postings.empty()) return;
  CheckpointRecord checkpoint;
  tossState.callerOnNode = nodeWithCallerOn(*tossFiles.messageBase, &checkpoint);
  if (tossState.callerOnNode != 0) {
    emptyGroup();
    return;
  }
  std::vector<FilePlan> files = filesOfGroup();
  size_t count = planFiles(files, checkpoint);
  cutPlans(files, count);
  std::vector<PlacedPosting> placed = placePostings(files, count);
  journalGroup(placed);
  writeFiles(files);
  writeQueuedCopies();
  confirmPostings();
  for (size_t i = 0; i < count; ++i) reportPosted(group.postings[i], placed[i]);
  emptyGroup();
}

bool tossStopped() {
  return tossState.outcome == PacketOutcome::kMessageFileFull || tossState.callerOnNode != 0;
}

void resetPostingGroup() { emptyGroup(); }
