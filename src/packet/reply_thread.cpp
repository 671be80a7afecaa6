// Finding what the netmail in hand answers, from the history of tossed netmail.
#include "packet/reply_thread.h"

#include <memory>
#include <string>

#include "address/fido_address.h"
#include "address/subject_address.h"
#include "common/file_system.h"
#include "common/program_state.h"
#include "common/text.h"
#include "config/configuration.h"
#include "echo/echomail_subject.h"
#include "history/toss_history.h"
#include "pktformat/packet_layout.h"
#include "scan/header_scan.h"
#include "scan/message_base.h"

std::optional<RepliedMessage> repliedMessage;

namespace {

constexpr std::string_view kSysopName = "SYSOP";

TossedMessages tossedMessages;
bool historyRead = false;
std::string subjectOfReply;  // replySubject of repliedMessage's subject

void readHistory() {
  std::string path(kHistoryName);
  if (fileSystem().isRegularFile(path)) {
    std::unique_ptr<File> history = fileSystem().open(path, OpenMode::kReadOnly);
    tossedMessages.read(*history);
    history->close();
  }
  historyRead = true;
}

}  // namespace

void findRepliedMessage() {
  repliedMessage.reset();
  subjectOfReply.clear();
  if (!historyRead) readHistory();
  if (tossedMessages.empty()) return;
  std::string sender = addressText(destinationAddress);
  repliedMessage = tossedMessages.find(messageBase(), {messageHeader.fromName, messageHeader.toName, sender});
  // The sysop writes as SYSOP; what came in for the sysop bears the name.
  if (!repliedMessage && equalsInUpperCase(messageHeader.fromName, kSysopName) && !settings.sysop.empty())
    repliedMessage = tossedMessages.find(messageBase(), {settings.sysop, messageHeader.toName, sender});
  if (repliedMessage) subjectOfReply = replySubject(repliedMessage->subject);
}

std::optional<RepliedMessage> repliedEchomail(const EchoArea& area, MessageFile& conference,
                                              const MessageHeader& header) {
  std::string_view subject = header.subject;
  if (!subject.starts_with(kBoardReplyPrefix)) return std::nullopt;
  if (!historyRead) readHistory();
  if (tossedMessages.empty()) return std::nullopt;
  return tossedMessages.findEchomail(conference, {area.tag, header.toName, subject.substr(kBoardReplyPrefix.size())});
}

std::string_view netmailSubject() {
  return subjectOfReply.empty() ? PacketLayout::kSubject : std::string_view(subjectOfReply);
}

void forgetTossedMessages() {
  tossedMessages.clear();
  historyRead = false;
  repliedMessage.reset();
  subjectOfReply.clear();
}
