// The toss of one packet and of each netmail in it.
#include "toss/packet_toss.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <optional>

#include "address/board_addresses.h"
#include "board/node_records.h"
#include "common/file_system.h"
#include "config/configuration.h"
#include "common/text.h"
#include "console/activity_log_lines.h"
#include "msgbase/message_file.h"
#include "msgbase/written_date.h"
#include "pktformat/packet_layout.h"
#include "pktformat/packet_reader.h"
#include "console/activity_log.h"
#include "console/console.h"
#include "toss/dupe_history.h"
#include "toss/netmail_text.h"
#include "toss/sender_check.h"
#include "toss/toss_batch.h"
#include "toss/toss_state.h"
#include "toss/users_file.h"

namespace {

constexpr std::string_view kSysopName = "SYSOP";
// What the toss keeps of each message's fields.
constexpr FieldLimits kTossFieldLimits{kMostNameBytes, kMostSubjectBytes, kMostTextBytes, false};
// What the look for echomail keeps: the text alone.
constexpr FieldLimits kEchomailLookLimits{0, 0, kMostTextBytes, false};

// One line for the log and the console; sender is the text of
// addresses.sender.
void report(std::string_view label, const InboundNetmail& netmail, const NetmailAddresses& addresses,
            std::string_view sender, std::string_view after) {
  std::string destination = addressText(addresses.destination);
  std::string line;
  line.reserve(128);
  for (std::string_view piece : {label, std::string_view(netmail.fromName), kLineAt, sender, kLineTo,
                                 std::string_view(netmail.toName), kLineAt, std::string_view(destination), after})
    line += piece;
  activityLog.writeLine(line);
  console.writeLine(std::string_view(line).substr(0, kConsoleColumns - 1));
}

// The moment of posting, made again only when the second has changed.
const PostingTime& postingTimeNow() {
  static std::time_t made = -1;
  static PostingTime when;
  std::time_t now = std::time(nullptr);
  if (now != made) {
    when = localPostingTime();
    made = now;
  }
  return when;
}

// Posts the converted netmail as the board posts a caller's private
// message, with the export mark, journaled first, into the base whose
// checkpoint record was just read with the node records; the batch puts it
// on disk. sender is the text of addresses.sender.
void postNetmail(const InboundNetmail& netmail, const NetmailAddresses& addresses, const std::string& sender,
                 NetmailText& text, const std::string& key, const CheckpointRecord& checkpoint) {
  NewMessage message;
  message.fromName = netmail.fromName;
  message.toName = netmail.toName;
  message.subject = sender;
  message.textLines = std::move(text.lines);
  message.when = writtenPostingTime(netmail.dateTime, postingTimeNow());
  message.privateMessage = true;
  message.exportMark = true;
  Appending appending;
  appending.activeMessages = tossState.activeMessages;
  appending.beforeWriting = [&](const PostedMessage& posted, std::string_view records) {
    journalPosting(posted, records, notePosting(key, posted, netmail.toName));
  };
  appending.sync = AppendSync::kLeftToCaller;
  appending.checkpointAsRead = &checkpoint;
  PostedMessage posted = tossFiles.messageBase->append(message, appending);
  confirmPosting();
  ++tossState.activeMessages;
  ++tossState.posted;
  noteMailWaiting(netmail.toName);
  report(kTossedLabel, netmail, addresses, sender, " (message " + std::to_string(posted.number) + ")");
}

// Checks the packet's header; false when the packet is refused (the
// outcome then says why). A header that breaks the layout is left to the
// toss, which keeps the packet as damaged.
bool senderAccepted(File& file) {
  PacketReader packet(file, kTossFieldLimits, PacketLayout::kHeaderSize);
  std::optional<PacketRefusal> refusal;
  if (packet.headerComplete() && packet.header().packetType == PacketLayout::kPacketType)
    refusal = packetRefusal(packet.header(), tossState.ownAddresses);
  if (!refusal) return true;
  tossState.outcome = PacketOutcome::kRefused;
  tossState.refusedSuffix = std::string(refusal->suffix);
  tossState.damage = refusal->reason;
  return false;
}

// A netmail to nobody goes to the board's sysop, as tossers post it.
std::string addressee(std::string_view toName) {
  std::string name = boardField(toName);
  if (!name.empty()) return name;
  return settings.sysop.empty() ? std::string(kSysopName) : boardField(settings.sysop);
}

constexpr std::string_view kAreaLine = "AREA:";
constexpr std::string_view kEchomailFor = " holds echomail (area ";
constexpr std::string_view kNotCarried = "), which this board does not carry: kept as ";
constexpr std::string_view kNothingPosted = ", nothing in it posted";
constexpr std::string_view kNetmailIncluded = " netmail in it included";

// The area of the first whole message in the packet file that is echomail,
// into tossState.echoArea, and the netmail beside it counted. False when
// the packet holds no echomail.
bool holdsEchomail(File& file) {
  PacketReader packet(file, kEchomailLookLimits);
  std::optional<std::string> area;
  int netmail = 0;
  bool headerSound = packet.headerComplete() && packet.header().packetType == PacketLayout::kPacketType;
  while (headerSound) {
    std::optional<MessageView> message = packet.nextMessage();
    if (!message || !message->complete()) break;
    std::optional<std::string> tag = echoAreaTag(message->text);
    if (!tag) ++netmail;
    else if (!area) area = std::move(tag);
  }
  if (!area) return false;
  tossState.echoArea = *area;
  tossState.netmailBesideEchomail = netmail;
  return true;
}

}  // namespace

std::optional<std::string> echoAreaTag(std::string_view text) {
  if (!text.empty() && text.front() == '\x01') text.remove_prefix(1);
  if (text.substr(0, kAreaLine.size()) != kAreaLine) return std::nullopt;
  text.remove_prefix(kAreaLine.size());
  std::string_view tag = text.substr(0, text.find_first_of("\r\n"));
  while (!tag.empty() && tag.front() == ' ') tag.remove_prefix(1);
  tag = trimTrailingBlanks(tag);
  return caretControlBytes(tag.substr(0, kMostShownAreaTag));
}

std::string echomailKept(const std::string& keptName) {
  std::string report = std::string(kEchomailFor) + tossState.echoArea + std::string(kNotCarried) + keptName +
                       std::string(kNothingPosted);
  if (tossState.netmailBesideEchomail > 0)
    report += ", the " + std::to_string(tossState.netmailBesideEchomail) + std::string(kNetmailIncluded);
  return report;
}

void tossNetmail(const InboundNetmail& netmail) {
  NetmailText text = boardText(netmail.subject, netmail.text, netmail.textCut);
  uint16_t mainZone = tossState.ownAddresses.empty() ? 0 : tossState.ownAddresses.front().zone;
  NetmailAddresses addresses = netmailAddresses(netmail.route, text.control, mainZone);
  std::string sender = addressText(addresses.sender);
  if (!isBoardAddress(tossState.ownAddresses, addresses.destination)) {
    ++tossState.held;
    tossState.outcome = PacketOutcome::kHeld;
    report(kHeldLabel, netmail, addresses, sender, "");
    return;
  }
  std::string msgid = boardField(text.control.msgid);
  std::string key = dupeKey(msgid, sender, netmail.fromName, netmail.toName,
                            netmail.dateTime, netmail.subject, netmail.text);
  if (seenBefore(key) || (!msgid.empty() && seenBefore(earlierDupeKey(msgid)))) {
    ++tossState.duplicates;
    report(kDuplicateLabel, netmail, addresses, sender, " (" + key + ")");
    return;
  }
  // The board writes a caller's message without a lock: nothing is posted
  // while a caller is on (board/node_records.h).
  CheckpointRecord checkpoint;
  if ((tossState.callerOnNode = nodeWithCallerOn(*tossFiles.messageBase, &checkpoint)) != 0) return;
  postNetmail(netmail, addresses, sender, text, key, checkpoint);
}

void tossPacketFile(const std::string& path) {
  tossState.outcome = PacketOutcome::kTossed;
  tossState.damage.clear();
  // The packet is read three times over one opening: its header, its
  // messages for echomail, then the toss.
  std::unique_ptr<File> file = fileSystem().open(path, OpenMode::kReadOnly);
  if (!senderAccepted(*file)) {
    file->close();
    return;
  }
  if (holdsEchomail(*file)) {
    tossState.outcome = PacketOutcome::kEchomail;
    file->close();
    return;
  }
  // Read a piece at a time, each field within its bound: memory holds one
  // message of bounded size, whatever the packet holds.
  PacketReader packet(*file, kTossFieldLimits);
  // Behind a header that is not a type-2 header nothing is taken for a message.
  bool headerSound = packet.headerComplete() && packet.header().packetType == PacketLayout::kPacketType;
  while (headerSound) {
    std::optional<MessageView> message = packet.nextMessage();
    if (!message || !message->complete()) break;
    InboundNetmail netmail;
    netmail.route = {packet.header().origZone, packet.header().destZone, message->origNet,
                     message->origNode,        message->destNet,          message->destNode};
    netmail.fromName = boardField(message->fromName);
    netmail.toName = addressee(message->toName);
    netmail.subject = boardField(message->subject);
    netmail.dateTime = boardField(message->dateTime);
    netmail.text = message->text;
    netmail.textCut = message->textCut;
    tossNetmail(netmail);
    if (tossBatchDue()) endTossBatch();  // this packet stays until the batch of its end
    if (tossState.callerOnNode != 0) {
      tossState.outcome = PacketOutcome::kLeftForNextRun;
      file->close();
      return;
    }
  }
  if (!packet.headerComplete() || !packet.damages().empty()) {
    tossState.outcome = PacketOutcome::kDamaged;
    for (const Damage& damage : packet.damages())
      tossState.damage += (tossState.damage.empty() ? "" : "; ") + damage.description;
  }
  file->close();
}
