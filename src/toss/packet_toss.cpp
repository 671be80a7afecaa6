// The toss of one packet and of each netmail in it.
#include "toss/packet_toss.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <optional>
#include <span>
#include <vector>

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

// What a netmail's line in the log and on the console names: its names in
// the board's characters, its addresses, sender the text of
// addresses.sender.
struct NetmailNames {
  std::string fromName, toName;
  NetmailAddresses addresses;
  std::string sender;
};

// One line for the log and the console about a netmail.
void report(std::string_view label, const NetmailNames& netmail, std::string_view after) {
  std::string destination = addressText(netmail.addresses.destination);
  std::string line;
  line.reserve(128);
  for (std::string_view piece : {label, std::string_view(netmail.fromName), kLineAt, std::string_view(netmail.sender),
                                 kLineTo, std::string_view(netmail.toName), kLineAt, std::string_view(destination),
                                 after})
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

// Posts the messages into the file in order, journaled first (keys[i] the
// dupe key of messages[i]), counting them in the file's active messages:
// the journal's entries in one write, the records in one, the checkpoint
// in one; the batch puts them on disk. conferenceFile names a conference's
// file for the journal, empty for the message base; area its tag.
// checkpoint: the file's checkpoint record just read. Those before the
// first one the file refuses as full are posted, the rest not: the
// packet's outcome is then kMessageFileFull, tossState naming the file.
// Returns where the posted ones went.
std::vector<PostedMessage> postTossed(MessageFile& file, int& activeMessages, std::span<const NewMessage> messages,
                                      std::span<const std::string> keys, std::string_view conferenceFile,
                                      std::string_view area, const CheckpointRecord& checkpoint) {
  Appending appending;
  appending.activeMessages = activeMessages;
  appending.sync = AppendSync::kLeftToCaller;
  appending.checkpointAsRead = &checkpoint;
  PlannedAppend plan = file.planAppend(messages, appending);
  std::string_view records = plan.records;
  for (size_t i = 0; i < plan.posted.size(); ++i) {
    const PostedMessage& posted = plan.posted[i];
    size_t size = static_cast<size_t>(posted.recordCount) * kRecordSize;
    journalPosting(posted, records.substr(0, size), notePosting(keys[i], posted, messages[i].toName), conferenceFile);
    records.remove_prefix(size);
  }
  writeJournaledPostings();
  file.writePlanned(plan, appending);
  confirmPostings();
  int count = static_cast<int>(plan.posted.size());
  activeMessages += count;
  tossState.posted += count;
  if (conferenceFile.empty() && count > 0) tossState.postedIntoMessageBase = true;
  if (plan.full) {
    tossState.outcome = PacketOutcome::kMessageFileFull;
    tossState.fullMessageFile = file.path();
    tossState.fullArea = std::string(area);
    tossState.fullReason = plan.full->what();
  }
  return std::move(plan.posted);
}

// -- The netmail's groups ----------------------------------------------------
// A packet's netmail goes into the message base a group at a time: one
// caller check, one write of the group's journal entries, one of its
// records and one of the checkpoint. The group is posted before anything
// else of the packet is reported or posted, and at the packet's end, so
// the base, the log and the console keep the packet's order.

// The most netmail, and the most bytes of their lines, one group holds.
constexpr size_t kMostGroupedNetmail = 64;
constexpr size_t kMostGroupedBytes = 256 * 1024;

// A netmail waiting in the group: what its posting's report says.
struct WaitingNetmail {
  NetmailNames names;
  std::string unknownCharset;
};

struct NetmailGroup {
  std::vector<NewMessage> messages;
  std::vector<std::string> keys;
  std::vector<WaitingNetmail> waiting;
  size_t bytes = 0;
};

NetmailGroup group;

// True when the key is of a netmail waiting in the group.
bool waitingInGroup(const std::string& key) {
  return std::find(group.keys.begin(), group.keys.end(), key) != group.keys.end();
}

void clearGroup() {
  group.messages.clear();
  group.keys.clear();
  group.waiting.clear();
  group.bytes = 0;
}

// Posts the netmail waiting, as the board posts a caller's private message
// into the base, and reports each; none while a caller is on
// (tossState.callerOnNode): the board writes a caller's message without a
// lock (board/node_records.h).
void postWaitingNetmail() {
  if (group.messages.empty()) return;
  CheckpointRecord checkpoint;
  tossState.callerOnNode = nodeWithCallerOn(*tossFiles.messageBase, &checkpoint);
  if (tossState.callerOnNode == 0) {
    std::vector<PostedMessage> posted = postTossed(*tossFiles.messageBase, tossState.activeMessages, group.messages,
                                                   group.keys, {}, {}, checkpoint);
    for (size_t i = 0; i < posted.size(); ++i) {
      const WaitingNetmail& netmail = group.waiting[i];
      noteMailWaiting(netmail.names.toName);
      report(kTossedLabel, netmail.names, " (message " + std::to_string(posted[i].number) + ")");
      if (!netmail.unknownCharset.empty())
        activityLog.writeLine(std::string(kUnknownCharsetLabel) + netmail.unknownCharset);
    }
  }
  clearGroup();
}

// True when the packet's toss stops: a message file refused a posting as
// full, or a caller came on.
bool tossStopped() {
  return tossState.outcome == PacketOutcome::kMessageFileFull || tossState.callerOnNode != 0;
}

// The netmail joins the group, which is posted once it is full.
void groupNetmail(NewMessage message, std::string key, NetmailNames names, std::string unknownCharset) {
  for (const std::string& line : message.textLines) group.bytes += line.size() + 1;
  group.messages.push_back(std::move(message));
  group.keys.push_back(std::move(key));
  group.waiting.push_back({std::move(names), std::move(unknownCharset)});
  if (group.messages.size() >= kMostGroupedNetmail || group.bytes >= kMostGroupedBytes) postWaitingNetmail();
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

namespace {

// Tosses one echomail of the conference's area, the netmail waiting posted
// first: one seen before in the area is counted as a duplicate and
// reported; any other is posted into the conference's message file as a
// public message to its to-name, with its subject, the text as a caller
// reads it (echomailBoardText) and the export mark, so that the echomail
// export never sends it back. Nothing is posted while a caller is on
// (tossState.callerOnNode), nor into a full conference (kMessageFileFull).
// Fails as the posting fails.
void tossEchomail(TossConference& conference, const InboundNetmail& inbound) {
  postWaitingNetmail();
  if (tossStopped()) return;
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
  std::vector<PostedMessage> posted =
      postTossed(file, conference.activeMessages, std::span<const NewMessage>(&message, 1),
                 std::span<const std::string>(&key, 1), conference.area.messageFile, conference.area.tag, checkpoint);
  if (posted.empty()) return;
  conference.postedInBatch = true;
  // Its copies for the area's other links, journaled with it; the export sends them.
  queueForwardedCopies(forwardedCopyEntries(conference.area, inbound));
  reportEchomail(kTossedEchomailLabel, conference, echomail, " (message " + std::to_string(posted.front().number) + ")");
  if (!text.unknownCharset.empty()) activityLog.writeLine(std::string(kUnknownCharsetLabel) + text.unknownCharset);
}

}  // namespace

std::string echomailKept(const std::string& keptName) {
  std::string why = tossState.echoSender.empty() ? std::string(kNotCarried)
                                                 : ") from " + tossState.echoSender + std::string(kNotALink);
  std::string report = std::string(kEchomailFor) + tossState.echoArea + why + keptName + std::string(kNothingPosted);
  if (tossState.netmailBesideEchomail > 0)
    report += ", the " + std::to_string(tossState.netmailBesideEchomail) + std::string(kNetmailIncluded);
  return report;
}

namespace {

// Tosses one netmail: one for another address is counted as held and
// reported; one seen before (or waiting in the group) is counted as a
// duplicate and reported, the netmail waiting posted first; any other
// joins the group, posted as a private message to its to-name. Its text,
// subject and names are posted and reported in the board's characters
// (boardText); its dupe key is of the fields as they came. Fails as the
// posting fails.
void tossNetmail(const InboundNetmail& inbound) {
  NetmailText text = boardText(inbound.subject, inbound.text, inbound.textCut);
  // The names in the board's characters; the dupe key is of the fields as they came.
  NetmailNames names;
  names.fromName = inBoardCharacters(inbound.fromName, text);
  names.toName = inBoardCharacters(inbound.toName, text);
  uint16_t mainZone = tossState.ownAddresses.empty() ? 0 : tossState.ownAddresses.front().zone;
  names.addresses = netmailAddresses(inbound.route, text.control, mainZone);
  names.sender = addressText(names.addresses.sender);
  if (!isBoardAddress(tossState.ownAddresses, names.addresses.destination)) {
    postWaitingNetmail();
    if (tossStopped()) return;
    ++tossState.held;
    tossState.outcome = PacketOutcome::kHeld;
    report(kHeldLabel, names, "");
    return;
  }
  std::string msgid = boardField(text.control.msgid);
  std::string key = dupeKey(msgid, names.sender, inbound.fromName, inbound.toName,
                            inbound.dateTime, inbound.subject, inbound.text);
  if (waitingInGroup(key) || seenBefore(key) || (!msgid.empty() && seenBefore(earlierDupeKey(msgid)))) {
    postWaitingNetmail();
    if (tossStopped()) return;
    ++tossState.duplicates;
    report(kDuplicateLabel, names, " (" + key + ")");
    return;
  }
  // The netmail as the board posts a caller's private message, its subject
  // the sender's address.
  InboundNetmail netmail = inbound;
  netmail.fromName = names.fromName;
  netmail.toName = names.toName;
  NewMessage message = tossedMessage(netmail, names.sender, text, true);
  groupNetmail(std::move(message), std::move(key), std::move(names), std::move(text.unknownCharset));
}

// True when the packet's toss stops here, its file closed: a message file
// refused a posting as full, or a caller came on (the packet is left for
// the next run).
bool packetStopped(File& file) {
  if (!tossStopped()) return false;
  if (tossState.outcome != PacketOutcome::kMessageFileFull) tossState.outcome = PacketOutcome::kLeftForNextRun;
  file.close();
  return true;
}

}  // namespace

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
    if (tossBatchDue() && !tossStopped()) {
      postWaitingNetmail();
      endTossBatch();  // this packet stays until the batch of its end
    }
    if (packetStopped(*file)) return;
  }
  postWaitingNetmail();
  if (packetStopped(*file)) return;
  if (!packet.headerComplete() || !packet.damages().empty()) {
    tossState.outcome = PacketOutcome::kDamaged;
    for (const Damage& damage : packet.damages())
      tossState.damage += (tossState.damage.empty() ? "" : "; ") + damage.description;
  }
  file->close();
}
