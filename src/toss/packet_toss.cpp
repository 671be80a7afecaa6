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
#include "msgbase/record_layout.h"
#include "toss/dupe_history.h"
#include "toss/forwarded_copies.h"
#include "toss/netmail_text.h"
#include "toss/sender_check.h"
#include "toss/toss_batch.h"
#include "toss/toss_state.h"
#include "toss/users_file.h"

namespace {

constexpr std::string_view kSysopName = "SYSOP";
constexpr std::string_view kAllNameText = "ALL";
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

// The message a tossed netmail or echomail becomes: the one place its
// fields are set, with the export mark, so that what came in never goes out.
NewMessage tossedMessage(const InboundNetmail& inbound, std::string subject, NetmailText& text,
                         bool privateMessage) {
  NewMessage message;
  message.fromName = inbound.fromName;
  message.toName = inbound.toName;
  message.subject = std::move(subject);
  message.textLines = std::move(text.lines);
  message.when = writtenPostingTime(inbound.dateTime, postingTimeNow());
  message.privateMessage = privateMessage;
  message.exportMark = true;
  return message;
}

// Posts the message into the file, journaled first, counting it in the
// file's active messages; the batch puts it on disk. conferenceFile names
// a conference's file for the journal, empty for the message base; area
// its tag. checkpoint: the file's checkpoint record just read, if it was.
// Nothing when the file refuses it as full, having written nothing: the
// packet's outcome is then kMessageFileFull, tossState naming the file.
std::optional<PostedMessage> postTossed(MessageFile& file, int& activeMessages, const NewMessage& message,
                                        const std::string& key, std::string_view conferenceFile,
                                        std::string_view area, const CheckpointRecord* checkpoint) {
  Appending appending;
  appending.activeMessages = activeMessages;
  appending.beforeWriting = [&](const PostedMessage& posted, std::string_view records) {
    journalPosting(posted, records, notePosting(key, posted, message.toName), conferenceFile);
  };
  appending.sync = AppendSync::kLeftToCaller;
  appending.checkpointAsRead = checkpoint;
  PostedMessage posted;
  try {
    posted = file.append(message, appending);
  } catch (const AppendRefusal& refusal) {
    if (refusal.kind != AppendRefusal::Kind::kFull) throw;
    tossState.outcome = PacketOutcome::kMessageFileFull;
    tossState.fullMessageFile = file.path();
    tossState.fullArea = std::string(area);
    tossState.fullReason = refusal.what();
    return std::nullopt;
  }
  confirmPosting();
  ++activeMessages;
  ++tossState.posted;
  if (conferenceFile.empty()) tossState.postedIntoMessageBase = true;
  return posted;
}

// Posts the converted netmail as the board posts a caller's private
// message into the base whose checkpoint record was just read with the
// node records. sender is the text of addresses.sender.
void postNetmail(const InboundNetmail& netmail, const NetmailAddresses& addresses, const std::string& sender,
                 NetmailText& text, const std::string& key, const CheckpointRecord& checkpoint) {
  NewMessage message = tossedMessage(netmail, sender, text, true);
  std::optional<PostedMessage> posted =
      postTossed(*tossFiles.messageBase, tossState.activeMessages, message, key, {}, {}, &checkpoint);
  if (!posted) return;
  noteMailWaiting(netmail.toName);
  report(kTossedLabel, netmail, addresses, sender, " (message " + std::to_string(posted->number) + ")");
  if (!text.unknownCharset.empty()) activityLog.writeLine(std::string(kUnknownCharsetLabel) + text.unknownCharset);
}

// One line for the log and the console about an echomail.
void reportEchomail(std::string_view label, const TossConference& conference, const InboundNetmail& echomail,
                    std::string_view after) {
  std::string line = std::string(label) + echomail.fromName + std::string(kLineTo) + echomail.toName + " in " +
                     conference.area.tag + std::string(after);
  activityLog.writeLine(line);
  console.writeLine(std::string_view(line).substr(0, kConsoleColumns - 1));
}

// The conference's message file, opened with its active messages counted
// at the area's first echomail of the run.
MessageFile& openConference(TossConference& conference) {
  if (!conference.file) {
    conference.file = MessageFile::open(conference.area.messageFile);
    conference.activeMessages = conference.file->countActiveMessages();
  }
  return *conference.file;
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

// An echomail to nobody is to all, as the board shows a public message.
std::string echomailAddressee(std::string_view toName) {
  std::string name = boardField(toName);
  return name.empty() ? std::string(kAllNameText) : name;
}

constexpr std::string_view kAreaLine = "AREA:";
constexpr std::string_view kEchomailFor = " holds echomail (area ";
constexpr std::string_view kNotCarried = "), which this board does not carry: kept as ";
constexpr std::string_view kNotALink = ", which is not a link of the area: kept as ";
constexpr std::string_view kNothingPosted = ", nothing in it posted";
constexpr std::string_view kNetmailIncluded = " netmail in it included";
constexpr std::string_view kTossedEchomailLabel = "  Tossed echomail:  From:  ";
constexpr std::string_view kDuplicateEchomailLabel = "  Duplicate echomail, not posted again:  From:  ";

// True when the packet comes from one of the area's links: echomail is
// taken only from the nodes the echo is exchanged with (a zone of 0 in an
// old header matches any zone).
bool fromALink(const PacketHeaderView& header, const EchoArea& area) {
  for (const FidoAddress& link : area.links)
    if (link.net == header.origNet && link.node == header.origNode &&
        (header.origZone == 0 || link.zone == header.origZone))
      return true;
  return false;
}

// The area of the first whole message in the packet file that is echomail
// of an area the board does not carry, or that comes from a node that is
// not a link of its area, into tossState.echoArea (tossState.echoSender
// naming that node), and the netmail in the packet counted. False when the
// packet holds no such echomail.
bool holdsUntossableEchomail(File& file) {
  PacketReader packet(file, kEchomailLookLimits);
  std::optional<std::string> area;
  bool fromStranger = false;
  int netmail = 0;
  bool headerSound = packet.headerComplete() && packet.header().packetType == PacketLayout::kPacketType;
  while (headerSound) {
    std::optional<MessageView> message = packet.nextMessage();
    if (!message || !message->complete()) break;
    std::optional<std::string_view> tag = packedAreaTag(message->text);
    if (!tag) {
      ++netmail;
      continue;
    }
    if (area) continue;
    const TossConference* conference = carriedConference(*tag);
    if (conference && fromALink(packet.header(), conference->area)) continue;
    area = echoAreaTag(message->text);
    fromStranger = conference != nullptr;
  }
  if (!area) return false;
  tossState.echoArea = *area;
  tossState.echoSender.clear();
  if (fromStranger) {
    const PacketHeaderView& header = packet.header();
    tossState.echoSender = addressText({header.origZone, header.origNet, header.origNode, 0});
  }
  tossState.netmailBesideEchomail = netmail;
  return true;
}

// The header's subject field holds the subject with the export mark after it.
bool subjectFitsTheHeader(std::string_view subject) { return subject.size() < HeaderLayout::kSubject.width; }

}  // namespace

std::optional<std::string_view> packedAreaTag(std::string_view text) {
  if (!text.empty() && text.front() == '\x01') text.remove_prefix(1);
  if (text.substr(0, kAreaLine.size()) != kAreaLine) return std::nullopt;
  text.remove_prefix(kAreaLine.size());
  std::string_view tag = text.substr(0, text.find_first_of("\r\n"));
  while (!tag.empty() && tag.front() == ' ') tag.remove_prefix(1);
  return trimTrailingBlanks(tag);
}

std::optional<std::string> echoAreaTag(std::string_view text) {
  std::optional<std::string_view> tag = packedAreaTag(text);
  if (!tag) return std::nullopt;
  return caretControlBytes(tag->substr(0, kMostShownAreaTag));
}

TossConference* carriedConference(std::string_view tag) {
  if (tag.empty() || tag.size() > kMaxTagLength) return nullptr;
  std::string upper = upperCase(tag);
  for (TossConference& conference : tossFiles.conferences)
    if (conference.area.tag == upper) return &conference;
  return nullptr;
}

void tossEchomail(TossConference& conference, const InboundNetmail& inbound) {
  bool subjectLine = !subjectFitsTheHeader(inbound.subject);
  NetmailText text = echomailBoardText(inbound.subject, inbound.text, subjectLine, inbound.textCut);
  // The names and the subject in the board's characters; the dupe key is
  // of the fields as they came.
  InboundNetmail echomail = inbound;
  echomail.fromName = inBoardCharacters(inbound.fromName, text);
  echomail.toName = inBoardCharacters(inbound.toName, text);
  echomail.subject = inBoardCharacters(inbound.subject, text);
  std::string msgid = boardField(text.control.msgid);
  std::string key = echomailDupeKey(conference.area.tag, msgid, inbound.fromName, inbound.toName,
                                    inbound.dateTime, inbound.subject, inbound.text);
  if (seenBefore(key)) {
    ++tossState.duplicates;
    reportEchomail(kDuplicateEchomailLabel, conference, echomail, " (" + key + ")");
    return;
  }
  // The board writes a caller's message without a lock: nothing is posted
  // while a caller is on (board/node_records.h), whatever conference the
  // caller is in; the main message file's node records say who is on.
  if ((tossState.callerOnNode = nodeWithCallerOn(*tossFiles.messageBase)) != 0) return;
  MessageFile& file = openConference(conference);
  // Read once for the posting and its update, as the netmail's with the
  // node records: only the posting's own writes come between.
  CheckpointRecord checkpoint = file.readCheckpoint();
  NewMessage message = tossedMessage(echomail, echomail.subject, text, false);
  std::optional<PostedMessage> posted = postTossed(file, conference.activeMessages, message, key,
                                                   conference.area.messageFile, conference.area.tag, &checkpoint);
  if (!posted) return;
  conference.postedInBatch = true;
  // Its copies for the area's other links, journaled with it; the export sends them.
  queueForwardedCopies(forwardedCopyEntries(conference.area, inbound));
  reportEchomail(kTossedEchomailLabel, conference, echomail, " (message " + std::to_string(posted->number) + ")");
  if (!text.unknownCharset.empty()) activityLog.writeLine(std::string(kUnknownCharsetLabel) + text.unknownCharset);
}

std::string echomailKept(const std::string& keptName) {
  std::string why = tossState.echoSender.empty() ? std::string(kNotCarried)
                                                 : ") from " + tossState.echoSender + std::string(kNotALink);
  std::string report = std::string(kEchomailFor) + tossState.echoArea + why + keptName + std::string(kNothingPosted);
  if (tossState.netmailBesideEchomail > 0)
    report += ", the " + std::to_string(tossState.netmailBesideEchomail) + std::string(kNetmailIncluded);
  return report;
}

void tossNetmail(const InboundNetmail& inbound) {
  NetmailText text = boardText(inbound.subject, inbound.text, inbound.textCut);
  // The names in the board's characters; the dupe key is of the fields as they came.
  InboundNetmail netmail = inbound;
  netmail.fromName = inBoardCharacters(inbound.fromName, text);
  netmail.toName = inBoardCharacters(inbound.toName, text);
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
  std::string key = dupeKey(msgid, sender, inbound.fromName, inbound.toName,
                            inbound.dateTime, inbound.subject, inbound.text);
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
  if (holdsUntossableEchomail(*file)) {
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
    std::optional<std::string_view> tag = packedAreaTag(message->text);
    TossConference* conference = tag ? carriedConference(*tag) : nullptr;
    InboundNetmail netmail;
    netmail.route = {packet.header().origZone, packet.header().destZone, message->origNet,
                     message->origNode,        message->destNet,          message->destNode};
    netmail.fromName = boardField(message->fromName);
    netmail.toName = conference ? echomailAddressee(message->toName) : addressee(message->toName);
    netmail.subject = boardField(message->subject);
    netmail.dateTime = boardField(message->dateTime);
    netmail.text = message->text;
    netmail.textCut = message->textCut;
    if (conference) tossEchomail(*conference, netmail);
    else tossNetmail(netmail);
    if (tossState.outcome == PacketOutcome::kMessageFileFull) {
      file->close();
      return;
    }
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
