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

std::string_view withoutLeadingBlanks(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// A tossed message's subject field without its trailing blanks and the
// export mark after them: for netmail the sender address the toss wrote.
std::string_view withoutExportMark(std::string_view subject) {
  subject = trimTrailingBlanks(subject);
  if (!subject.empty() && subject.back() == '*') subject.remove_suffix(1);
  return trimTrailingBlanks(subject);
}

// The part of a subject field that the board puts behind "(R)" in a reply:
// as much as the field has room for, trailing blanks removed.
std::string_view behindReplyPrefix(std::string_view subject) {
  constexpr size_t kReplyPrefixBytes = 3;  // "(R)"
  return trimTrailingBlanks(trimTrailingBlanks(subject).substr(0, HeaderLayout::kSubject.width - kReplyPrefixBytes));
}

// The subject that a tossed message's first text record shows.
std::string firstLineSubject(std::string_view record) {
  std::string_view line = record.substr(0, record.find(HeaderLayout::kLineEnd));
  if (line.substr(0, kTossedSubjectLabel.size()) != kTossedSubjectLabel) return {};
  return std::string(trimTrailingBlanks(line.substr(kTossedSubjectLabel.size())));
}

// The header of a message the history names, if the file still holds it
// there: active, under the number it was tossed with.
std::optional<std::string> headerStillThere(MessageFile& file, int record, int number) {
  using namespace HeaderLayout;
  std::optional<std::string> header = file.readWholeRecord(record);
  if (!header || kActiveFlag.in(*header)[0] != kActive) return std::nullopt;
  if (trimTrailingBlanks(kNumber.in(*header)) != std::to_string(number)) return std::nullopt;
  return header;
}

}  // namespace

void TossedMessages::readLines(std::string_view history) {
  clear();
  for (size_t start = 0; start < history.size();) {
    size_t end = history.find('\n', start);
    if (end == std::string_view::npos) break;  // torn: its posting never began
    std::string_view text = history.substr(start, end - start);
    start = end + 1;
    if (text.size() > kMostLineBytes) continue;
    HistoryLine line = parseHistoryLine(text);
    if (line.record < 2 || line.number < 1) continue;
    Tossed tossed{line.number, line.record, std::string(keyMsgid(line.key))};
    std::string_view area = keyArea(line.key);
    if (area.empty()) byAddressee_[headerName(line.toName)].tossed.push_back(std::move(tossed));
    else byArea_[std::string(area)].tossed.push_back(std::move(tossed));
  }
}

void TossedMessages::read(File& history) {
  int64_t size = history.size();
  int64_t from = std::max<int64_t>(0, size - static_cast<int64_t>(kMostHistoryBytes));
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
    std::optional<std::string> header = headerStillThere(base, it->record, it->number);
    if (!header) continue;
    if (trimTrailingBlanks(kToName.in(*header)) != addressee) continue;
    messages.answerable.push_back({&*it, std::string(trimTrailingBlanks(kFromName.in(*header))),
                                   std::string(withoutExportMark(kSubject.in(*header))),
                                   numberValue(kRecordCount.in(*header)) >= 2});
  }
  messages.headersRead = true;
}

std::optional<RepliedMessage> TossedMessages::find(MessageFile& base, const Reply& reply) {
  std::string replier = headerName(reply.fromName);
  auto found = byAddressee_.find(replier);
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

void TossedMessages::readEchomailHeaders(MessageFile& conference, Area& area) {
  using namespace HeaderLayout;
  area.answerable.clear();
  for (auto it = area.tossed.rbegin(); it != area.tossed.rend(); ++it) {
    std::optional<std::string> header = headerStillThere(conference, it->record, it->number);
    if (!header) continue;
    std::string_view subject = kSubject.in(*header);
    area.answerable.push_back({&*it, std::string(trimTrailingBlanks(kFromName.in(*header))),
                               upperCase(behindReplyPrefix(subject)), std::string(withoutExportMark(subject)),
                               trimTrailingBlanks(subject).size() == kSubject.width &&
                                   numberValue(kRecordCount.in(*header)) >= 2});
  }
  area.headersRead = true;
}

std::optional<RepliedMessage> TossedMessages::findEchomail(MessageFile& conference, const EchomailReply& reply) {
  auto found = byArea_.find(std::string(reply.area));
  if (found == byArea_.end()) return std::nullopt;
  Area& area = found->second;
  if (!area.headersRead) readEchomailHeaders(conference, area);
  std::string writer = headerName(reply.toName);
  std::string_view subjectReplied = trimTrailingBlanks(reply.subjectReplied);
  for (const AnswerableEchomail& message : area.answerable) {
    if (message.writer != writer || !equalsInUpperCase(subjectReplied, message.subjectReplied))
      continue;
    RepliedMessage answered;
    answered.number = message.tossed->number;
    answered.msgid = message.tossed->msgid;
    answered.subject = message.subject;
    std::optional<std::string> text;
    if (message.subjectCut) text = conference.readWholeRecord(message.tossed->record + 1);
    if (text) {
      std::string whole = firstLineSubject(*text);
      if (whole.starts_with(message.subject)) answered.subject = std::move(whole);
    }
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
