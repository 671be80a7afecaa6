// Finding the tossed message that a reply answers.
#include "history/replied_message.h"

#include <algorithm>

#include "common/number.h"
#include "common/text.h"
#include "history/toss_history.h"
#include "msgbase/record_layout.h"

namespace {

constexpr std::string_view kReplyPrefix = "Re: ";

// A name as the header's to-name field holds it: upper case, cut to the
// field, without trailing blanks.
std::string headerName(std::string_view name) {
  return std::string(trimTrailingBlanks(fitToWidth(upperCase(name), HeaderLayout::kToName.width)));
}

// Where the messages of an area (empty: the netmail) tossed to an addressee
// are kept: no tag holds a tab.
std::string addresseeKey(std::string_view area, std::string_view addressee) {
  std::string key(area);
  key += kHistorySeparator;
  key += addressee;
  return key;
}

std::string_view withoutLeadingBlanks(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// The sender address the toss wrote into the subject: the field without
// its trailing blanks and the export mark after them.
std::string_view subjectAddress(std::string_view subject) {
  subject = trimTrailingBlanks(subject);
  if (!subject.empty() && subject.back() == '*') subject.remove_suffix(1);
  return trimTrailingBlanks(subject);
}

// The subject that a tossed message's first text record shows.
std::string firstLineSubject(std::string_view record) {
  std::string_view line = record.substr(0, record.find(HeaderLayout::kLineEnd));
  if (line.substr(0, kTossedSubjectLabel.size()) != kTossedSubjectLabel) return {};
  return std::string(trimTrailingBlanks(line.substr(kTossedSubjectLabel.size())));
}

}  // namespace

void TossedMessages::readLines(std::string_view history) {
  byAddressee_.clear();
  for (size_t start = 0; start < history.size();) {
    size_t end = history.find('\n', start);
    if (end == std::string_view::npos) break;  // torn: its posting never began
    std::string_view text = history.substr(start, end - start);
    start = end + 1;
    if (text.size() > kMostLineBytes) continue;
    HistoryLine line = parseHistoryLine(text);
    if (line.record < 2 || line.number < 1) continue;
    byAddressee_[addresseeKey(keyArea(line.key), headerName(line.toName))].tossed.push_back({line.number, line.record, std::string(keyMsgid(line.key))});
  }
}

void TossedMessages::read(File& history, size_t areas) {
  int64_t size = history.size();
  int64_t from = std::max<int64_t>(0, size - static_cast<int64_t>(mostHistoryBytes(areas)));
  std::string bytes = history.readAt(from, static_cast<size_t>(size - from));
  if (from > 0) {  // of a longer file only whole lines from its end
    size_t firstEnd = bytes.find('\n');
    bytes.erase(0, firstEnd == std::string::npos ? bytes.size() : firstEnd + 1);
  }
  readLines(bytes);
}

void TossedMessages::readHeaders(MessageFile& base, const std::string& addressee, Addressee& messages) {
  using namespace HeaderLayout;
  messages.answerable.clear();
  for (auto it = messages.tossed.rbegin(); it != messages.tossed.rend(); ++it) {
    std::optional<std::string> header = base.readWholeRecord(it->record);
    if (!header || kActiveFlag.in(*header)[0] != kActive) continue;
    if (trimTrailingBlanks(kNumber.in(*header)) != std::to_string(it->number)) continue;
    if (trimTrailingBlanks(kToName.in(*header)) != addressee) continue;
    messages.answerable.push_back({&*it, std::string(trimTrailingBlanks(kFromName.in(*header))),
                                   std::string(subjectAddress(kSubject.in(*header))),
                                   numberValue(kRecordCount.in(*header)) >= 2});
  }
  messages.headersRead = true;
}

std::optional<RepliedMessage> TossedMessages::find(MessageFile& base, const Reply& reply) {
  std::string replier = headerName(reply.fromName);
  auto found = byAddressee_.find(addresseeKey(reply.area, replier));
  if (found == byAddressee_.end()) return std::nullopt;
  Addressee& messages = found->second;
  if (!messages.headersRead) readHeaders(base, replier, messages);
  std::string writer = headerName(reply.toName);
  for (const Answerable& message : messages.answerable) {
    if (message.writer != writer) continue;
    if (!reply.senderAddress.empty() && message.senderAddress != reply.senderAddress) continue;
    RepliedMessage answered;
    answered.number = message.tossed->number;
    answered.msgid = message.tossed->msgid;
    std::optional<std::string> text;
    if (message.hasText) text = base.readWholeRecord(message.tossed->record + 1);
    if (text) answered.subject = firstLineSubject(*text);
    return answered;
  }
  return std::nullopt;
}

std::string replySubject(std::string_view originalSubject) {
  std::string_view subject = withoutLeadingBlanks(originalSubject);
  if (subject.empty()) return {};
  bool alreadyReply = subject.size() >= 3 && equalsInUpperCase(subject.substr(0, 3), "RE:");
  std::string out = alreadyReply ? std::string(subject) : std::string(kReplyPrefix) + std::string(subject);
  if (out.size() > kMostPacketSubjectBytes) out.resize(kMostPacketSubjectBytes);
  return out;
}
