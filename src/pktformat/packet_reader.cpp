// Parsing a type-2 packet into a PacketView. The reader walks the file once,
// message by message; the first break in the layout ends the walk, because
// after it nothing says where the next message would begin.
#include "pktformat/packet_reader.h"

#include <array>

#include "common/bytes.h"
#include "common/file_system.h"
#include "pktformat/packet_layout.h"

namespace {

using namespace PacketLayout;

constexpr std::array<std::string_view, 16> kAttributeNames = {
    "Private",  "Crash",         "Recd",   "Sent",        "FileAttached",         "InTransit",
    "Orphan",   "KillSent",      "Local",  "HoldForPickup", "Bit10",              "FileRequest",
    "ReturnReceiptRequest",      "IsReturnReceipt",     "AuditRequest",         "FileUpdateReq"};

std::string hexByte(unsigned char byte) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[byte >> 4], kDigits[byte & 0xF]};
}

class PacketReader {
 public:
  explicit PacketReader(const std::string& bytes) : bytes_(bytes) { view_.size = bytes.size(); }

  PacketView read() {
    if (bytes_.size() < kHeaderSize) {
      damage(DamageKind::kShortHeader, bytes_.size(),
             "the file is " + std::to_string(bytes_.size()) + " bytes long, shorter than the " +
                 std::to_string(kHeaderSize) + "-byte packet header");
    } else {
      readHeader();
      readMessages();
    }
    view_.valid = view_.damages.empty();
    for (const Damage& d : view_.damages) view_.damage += (view_.damage.empty() ? "" : "; ") + d.description;
    return std::move(view_);
  }

 private:
  uint16_t word(size_t offset) const { return getU16le(bytes_, offset); }

  void damage(DamageKind kind, size_t offset, std::string description) {
    view_.damages.push_back({kind, offset, std::move(description)});
  }

  void readHeader() {
    PacketHeaderView& h = view_.header;
    h.origNode = word(kOrigNodeOffset);
    h.destNode = word(kDestNodeOffset);
    h.year = word(kYearOffset);
    h.month = word(kMonthOffset);
    h.day = word(kDayOffset);
    h.hour = word(kHourOffset);
    h.minute = word(kMinuteOffset);
    h.second = word(kSecondOffset);
    h.baud = word(kBaudOffset);
    h.packetType = word(kPacketTypeOffset);
    h.origNet = word(kOrigNetOffset);
    h.destNet = word(kDestNetOffset);
    h.productCode = static_cast<unsigned char>(bytes_[kProductCodeOffset]);
    h.serialNumber = static_cast<unsigned char>(bytes_[kSerialNumberOffset]);
    h.password = bytes_.substr(kPasswordOffset, kPasswordSize);
    h.origZone = word(kOrigZoneOffset);
    h.destZone = word(kDestZoneOffset);
    uint16_t capability = word(kCapabilityOffset);
    uint16_t swappedCopy = word(kCapabilityCopyOffset);
    if (capability != 0 && swappedCopy == static_cast<uint16_t>((capability >> 8) | (capability << 8)))
      h.capabilityWord = capability;
    view_.headerComplete = true;
    if (h.packetType != kPacketType)
      damage(DamageKind::kNotType2, kPacketTypeOffset,
             "the packet type at offset 18 is " + std::to_string(h.packetType) + ", not 2");
  }

  void readMessages() {
    size_t offset = kHeaderSize;
    for (;;) {
      size_t left = bytes_.size() - offset;
      size_t number = view_.messages.size() + 1;
      if (left == 0) {
        damage(DamageKind::kMissingTerminator, offset,
               "missing packet terminator: the file ends at offset " + std::to_string(offset) +
                   " where 00 00 or a message should follow");
        return;
      }
      if (left == 1 && bytes_[offset] == '\0') {
        damage(DamageKind::kMissingTerminator, offset,
               "missing packet terminator: the file ends at offset " + std::to_string(bytes_.size()) +
                   " after only one of its two zero bytes");
        return;
      }
      if (left == 1) {
        readMessage(offset, number);  // cut short in its message type
        return;
      }
      uint16_t type = word(offset);
      if (type == 0) {
        size_t end = offset + 2;
        if (end < bytes_.size())
          damage(DamageKind::kTrailingBytes, end,
                 std::to_string(bytes_.size() - end) + " trailing bytes after the packet terminator, from offset " +
                     std::to_string(end));
        return;
      }
      if (type != kMessageType) {
        damage(DamageKind::kBadMessageStart, offset,
               "message " + std::to_string(number) + " at offset " + std::to_string(offset) +
                   " does not start with 02 00 (found " + hexByte(static_cast<unsigned char>(bytes_[offset])) + " " +
                   hexByte(static_cast<unsigned char>(bytes_[offset + 1])) + ")");
        return;
      }
      if (!readMessage(offset, number)) return;
    }
  }

  // Reads the message at offset into the view and moves offset past it.
  // False when the file ends inside it (the damage is then recorded).
  bool readMessage(size_t& offset, size_t number) {
    MessageView& m = view_.messages.emplace_back();
    m.number = number;
    m.offset = offset;
    size_t at = offset;
    auto cutShort = [&](size_t fieldOffset) {
      damage(DamageKind::kTruncatedMessage, fieldOffset,
             "message " + std::to_string(number) + " at offset " + std::to_string(offset) + " is truncated in its " +
                 std::string(messageFieldName(m.reached)) + " (offset " + std::to_string(fieldOffset) +
                 "): the file ends at offset " + std::to_string(bytes_.size()));
      return false;
    };

    uint16_t* words[] = {&m.messageType, &m.origNode, &m.destNode, &m.origNet, &m.destNet, &m.attribute, &m.cost};
    for (uint16_t* field : words) {
      if (bytes_.size() - at < 2) return cutShort(at);
      *field = word(at);
      at += 2;
      m.reached = static_cast<MessageField>(static_cast<int>(m.reached) + 1);
    }

    std::string_view date = std::string_view(bytes_).substr(at, kDateTimeSize);
    m.dateTime = std::string(date.substr(0, date.find('\0')));
    if (date.size() < kDateTimeSize) return cutShort(at);
    at += kDateTimeSize;
    m.reached = MessageField::kToName;

    std::string* texts[] = {&m.toName, &m.fromName, &m.subject, &m.text};
    for (std::string* field : texts) {
      size_t end = bytes_.find('\0', at);
      *field = bytes_.substr(at, end == std::string::npos ? std::string::npos : end - at);
      if (end == std::string::npos) {
        if (field == &m.text) splitText(m);
        return cutShort(at);
      }
      at = end + 1;
      m.reached = static_cast<MessageField>(static_cast<int>(m.reached) + 1);
    }
    splitText(m);
    offset = at;
    return true;
  }

  // Lines end with CR; a last line without one still counts. Lines that
  // start with byte 1 are control lines (kludges).
  static void splitText(MessageView& m) {
    std::string_view text = m.text;
    while (!text.empty()) {
      size_t cr = text.find('\r');
      std::string_view line = text.substr(0, cr);
      if (!line.empty() && line[0] == '\x01') m.kludges.emplace_back(line.substr(1));
      else m.textLines.emplace_back(line);
      text = cr == std::string_view::npos ? std::string_view() : text.substr(cr + 1);
    }
  }

  const std::string& bytes_;
  PacketView view_;
};

}  // namespace

bool PacketHeaderView::hasPassword() const { return password.find_first_not_of('\0') != std::string::npos; }

std::string_view messageFieldName(MessageField field) {
  switch (field) {
    case MessageField::kMessageType: return "message type";
    case MessageField::kOrigNode: return "origin node";
    case MessageField::kDestNode: return "destination node";
    case MessageField::kOrigNet: return "origin net";
    case MessageField::kDestNet: return "destination net";
    case MessageField::kAttribute: return "attribute";
    case MessageField::kCost: return "cost";
    case MessageField::kDateTime: return "date";
    case MessageField::kToName: return "to-name";
    case MessageField::kFromName: return "from-name";
    case MessageField::kSubject: return "subject";
    case MessageField::kText: return "text";
    case MessageField::kComplete: break;
  }
  return "end";
}

PacketView readPacket(const std::string& bytes) { return PacketReader(bytes).read(); }

PacketView readPacketFile(const std::string& path) {
  std::unique_ptr<File> file = fileSystem().open(path, OpenMode::kReadOnly);
  std::string bytes = file->readAt(0, static_cast<size_t>(file->size()));
  file->close();
  return readPacket(bytes);
}

std::vector<std::string_view> attributeNames(uint16_t attribute) {
  std::vector<std::string_view> names;
  for (size_t bit = 0; bit < kAttributeNames.size(); ++bit)
    if (attribute & (1u << bit)) names.push_back(kAttributeNames[bit]);
  return names;
}
