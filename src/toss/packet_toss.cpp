// The toss of one packet and of each netmail in it.
#include "toss/packet_toss.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <optional>

#include "address/board_addresses.h"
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
#include "toss/posting_group.h"
#include "toss/sender_check.h"
#include "toss/toss_batch.h"
#include "toss/toss_state.h"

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

// A netmail's line for the log and the console.
std::string netmailLine(std::string_view label, const NetmailNames& netmail, std::string_view after) {
  std::string destination = addressText(netmail.addresses.destination);
  std::string line;
  line.reserve(128);
  for (std::string_view piece : {label, std::string_view(netmail.fromName), kLineAt, std::string_view(netmail.sender),
                                 kLineTo, std::string_view(netmail.toName), kLineAt, std::string_view(destination),
                                 after})
    line += piece;
  return line;
}

void reportLine(const std::string& line) {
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

// An echomail's line for the log and the console.
std::string echomailLine(std::string_view label, const TossConference& conference, const InboundNetmail& echomail,
                         std::string_view after) {
  return std::string(label) + echomail.fromName + std::string(kLineTo) + echomail.toName + " in " +
         conference.area.tag + std::string(after);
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

std::string echomailKept(const std::string& keptName) {
  std::string why = tossState.echoSender.empty() ? std::string(kNotCarried)
                                                 : ") from " + tossState.echoSender + std::string(kNotALink);
  std::string report = std::string(kEchomailFor) + tossState.echoArea + why + keptName + std::string(kNothingPosted);
  if (tossState.netmailBesideEchomail > 0)
    report += ", the " + std::to_string(tossState.netmailBesideEchomail) + std::string(kNetmailIncluded);
  return report;
}

namespace {

// Reports a message that is not posted, the group posted first so that the
// log keeps the packet's order; false when the packet's toss stops there.
bool reportedInOrder(const std::string& line) {
  postGroup();
  if (tossStopped()) return false;
  reportLine(line);
  return true;
}

// Tosses one echomail of the conference's area: one seen before in the
// area (or waiting in the group) is counted as a duplicate and reported;
// any other joins the group (posting_group.h), to be posted into the
// conference's message file as a public message to its to-name, with its
// subject, the text as a caller reads it (echomailBoardText) and the export
// mark, so that the echomail export never sends it back, and with its
// copies for the area's other links, which the export sends. Fails as the
// posting fails.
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
  if (waitingInGroup(key) || seenBefore(key)) {
    if (reportedInOrder(echomailLine(kDuplicateEchomailLabel, conference, echomail, " (" + key + ")")))
      ++tossState.duplicates;
    return;
  }
  openConference(conference);
  WaitingPosting posting;
  posting.conference = &conference;
  posting.message = tossedMessage(echomail, echomail.subject, text, false);
  posting.key = std::move(key);
  posting.copies = forwardedCopyEntries(conference.area, inbound);
  posting.reportLine = echomailLine(kTossedEchomailLabel, conference, echomail, "");
  posting.unknownCharset = std::move(text.unknownCharset);
  groupPosting(std::move(posting));
}


// Tosses one netmail: one for another address is counted as held and
// reported; one seen before (or waiting in the group) is counted as a
// duplicate and reported; any other joins the group (posting_group.h), to
// be posted as a private message to its to-name. Its text, subject and
// names are posted and reported in the board's characters (boardText); its
// dupe key is of the fields as they came. Fails as the posting fails.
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
    if (reportedInOrder(netmailLine(kHeldLabel, names, ""))) {
      ++tossState.held;
      tossState.outcome = PacketOutcome::kHeld;
    }
    return;
  }
  std::string msgid = boardField(text.control.msgid);
  std::string key = dupeKey(msgid, names.sender, inbound.fromName, inbound.toName,
                            inbound.dateTime, inbound.subject, inbound.text);
  if (waitingInGroup(key) || seenBefore(key) || (!msgid.empty() && seenBefore(earlierDupeKey(msgid)))) {
    if (reportedInOrder(netmailLine(kDuplicateLabel, names, " (" + key + ")"))) ++tossState.duplicates;
    return;
  }
  // The netmail as the board posts a caller's private message, its subject
  // the sender's address.
  InboundNetmail netmail = inbound;
  netmail.fromName = names.fromName;
  netmail.toName = names.toName;
  WaitingPosting posting;
  posting.message = tossedMessage(netmail, names.sender, text, true);
  posting.key = std::move(key);
  posting.reportLine = netmailLine(kTossedLabel, names, "");
  posting.unknownCharset = std::move(text.unknownCharset);
  groupPosting(std::move(posting));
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
      postGroup();
      endTossBatch();  // this packet stays until the batch of its end
    }
    if (packetStopped(*file)) return;
  }
  postGroup();
  if (packetStopped(*file)) return;
  if (!packet.headerComplete() || !packet.damages().empty()) {
    tossState.outcome = PacketOutcome::kDamaged;
    for (const Damage& damage : packet.damages())
      tossState.damage += (tossState.damage.empty() ? "" : "; ") + damage.description;
  }
  file->close();
}
