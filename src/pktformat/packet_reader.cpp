// Reading a type-2 packet. The reader walks the file once, message by
// message; the first break in the layout ends the walk, because after it
// nothing says where the next message would begin. It takes the bytes from
// memory, or from the file a piece at a time, dropping each message's bytes
// once the next one begins.
#include "pktformat/packet_reader.h"

#include <algorithm>
#include <array>
#include <cstring>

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


}  // namespace

PacketBytes::PacketBytes(File& file, size_t pieceSize)
    : size_(static_cast<size_t>(file.size())), file_(&file), pieceSize_(pieceSize < 1 ? 1 : pieceSize) {}

// The room starts at two pieces (or the file, when it is smaller), so that
// a message that runs over the end of a piece rarely makes it grow.
char* PacketBytes::makeRoom(size_t count) {
  size_t front = room_ ? static_cast<size_t>(held_ - room_.get()) : 0;
  if (room_ && roomSize_ - front - heldSize_ >= count) return room_.get() + front + heldSize_;
  size_t needed = heldSize_ + count;
  if (needed <= roomSize_) {
    std::copy_n(held_, heldSize_, room_.get());
  } else {
    size_t first = std::min(2 * pieceSize_, size_ - heldStart_);
    size_t grown = std::max(needed, room_ ? 2 * roomSize_ : first);
    std::unique_ptr<char[]> room = std::make_unique_for_overwrite<char[]>(grown);
    std::copy_n(held_, heldSize_, room.get());
    room_ = std::move(room);
    roomSize_ = grown;
  }
  held_ = room_.get();
  return room_.get() + heldSize_;
}

void PacketBytes::holdUpTo(size_t end) {
  end = std::min(end, size_);
  while (heldEnd() < end) {
    size_t from = heldEnd();
    size_t want = std::min(pieceSize_, size_ - from);
    char* place = makeRoom(want);
    size_t got = file_->readIntoPlace(static_cast<int64_t>(from), {place, want});
    if (got == 0) {  // the file shrank under the reader: it ends here
      size_ = from;
      return;
    }
    heldSize_ += got;
  }
}

char PacketBytes::at(size_t offset) {
  holdUpTo(offset + 1);
  return offset < size_ ? held_[offset - heldStart_] : '\0';
}

uint16_t PacketBytes::word(size_t offset) {
  std::string_view bytes = view(offset, 2);
  if (bytes.size() == 2) return getU16le(bytes, 0);
  return bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]);  // past the end: NULs
}

std::string_view PacketBytes::view(size_t offset, size_t count) {
  if (offset >= size_) return {};
  count = std::min(count, size_ - offset);
  holdUpTo(offset + count);
  if (offset >= size_) return {};  // the file shrank under the reader
  return {held_ + (offset - heldStart_), std::min(count, size_ - offset)};
}

// What is held is searched first: a field that ends within it needs no
// more bytes read.
std::string_view PacketBytes::viewBeforeNul(size_t offset, size_t count, size_t& nul) {
  nul = std::string::npos;
  if (offset >= size_) return {};
  count = std::min(count, size_ - offset);
  std::string_view bytes;
  if (offset < heldEnd()) bytes = {held_ + (offset - heldStart_), std::min(count, heldEnd() - offset)};
  size_t found = bytes.find('\0');
  if (found == std::string_view::npos && bytes.size() < count) {
    size_t searched = bytes.size();
    bytes = view(offset, count);
    found = bytes.find('\0', searched);
  }
  if (found == std::string_view::npos) return bytes;
  nul = offset + found;
  return bytes.substr(0, found);
}

size_t PacketBytes::findNul(size_t offset, bool passOver) {
  for (size_t searched = offset;;) {
    holdUpTo(searched + 1);
    size_t end = heldEnd();
    if (searched >= end) return std::string::npos;
    const char* from = held_ + (searched - heldStart_);
    if (const void* nul = std::memchr(from, '\0', end - searched))
      return searched + static_cast<size_t>(static_cast<const char*>(nul) - from);
    searched = end;
    if (passOver) release(end);
    holdUpTo(end + pieceSize_);
  }
}

// Dropping moves nothing: the bytes still held move to the front of the
// room only when a piece needs the room behind them, at most once a piece.
void PacketBytes::release(size_t offset) {
  if (offset <= heldStart_) return;
  size_t drop = std::min(offset - heldStart_, heldSize_);
  held_ += drop;
  heldSize_ -= drop;
  heldStart_ += drop;
}

PacketReader::PacketReader(const std::string& bytes) : bytes_(bytes) { start(); }

PacketReader::PacketReader(File& file, size_t pieceSize) : bytes_(file, pieceSize) { start(); }

PacketReader::PacketReader(File& file, FieldLimits limits, size_t pieceSize)
    : bytes_(file, pieceSize), limits_(limits) {
  start();
}

void PacketReader::start() {
  if (bytes_.size() < kHeaderSize) {
    damage(DamageKind::kShortHeader, bytes_.size(),
           "the file is " + std::to_string(bytes_.size()) + " bytes long, shorter than the " +
               std::to_string(kHeaderSize) + "-byte packet header");
    done_ = true;
  } else {
    readHeader();
  }
}

void PacketReader::damage(DamageKind kind, size_t offset, std::string description) {
  damages_.push_back({kind, offset, std::move(description)});
}

// The header's bytes are taken at once; of a file that shrank under the
// reader, the words past its end read as NULs, the password as cut short.
void PacketReader::readHeader() {
  std::array<char, kHeaderSize> bytes{};
  std::string_view held = bytes_.view(0, kHeaderSize);
  std::copy(held.begin(), held.end(), bytes.begin());
  std::string_view header(bytes.data(), bytes.size());
  auto word = [&](size_t offset) { return getU16le(header, offset); };
  PacketHeaderView& h = header_;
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
  h.productCode = static_cast<unsigned char>(header[kProductCodeOffset]);
  h.serialNumber = static_cast<unsigned char>(header[kSerialNumberOffset]);
  h.password = std::string(held.substr(std::min(held.size(), kPasswordOffset), kPasswordSize));
  h.origZone = word(kOrigZoneOffset);
  h.destZone = word(kDestZoneOffset);
  uint16_t capability = word(kCapabilityOffset);
  uint16_t swappedCopy = word(kCapabilityCopyOffset);
  if (capability != 0 && swappedCopy == static_cast<uint16_t>((capability >> 8) | (capability << 8))) {
    h.capabilityWord = capability;
    h.origPoint = word(kOrigPointOffset);
    h.destPoint = word(kDestPointOffset);
    h.auxNet = word(kAuxNetOffset);
  }
  headerComplete_ = true;
  if (h.packetType != kPacketType)
    damage(DamageKind::kNotType2, kPacketTypeOffset,
           "the packet type at offset 18 is " + std::to_string(h.packetType) + ", not 2");
  offset_ = kHeaderSize;
}

std::optional<MessageView> PacketReader::nextMessage() {
  if (done_) return std::nullopt;
  done_ = true;  // until a whole message is read
  bytes_.release(offset_);
  size_t left = bytes_.size() - offset_;
  size_t number = messagesRead_ + 1;
  if (left == 0) {
    damage(DamageKind::kMissingTerminator, offset_,
           "missing packet terminator: the file ends at offset " + std::to_string(offset_) +
               " where 00 00 or a message should follow");
    return std::nullopt;
  }
  if (left == 1 && bytes_.at(offset_) == '\0') {
    damage(DamageKind::kMissingTerminator, offset_,
           "missing packet terminator: the file ends at offset " + std::to_string(bytes_.size()) +
               " after only one of its two zero bytes");
    return std::nullopt;
  }
  if (left >= 2) {
    uint16_t type = word(offset_);
    if (type == 0) {
      size_t end = offset_ + 2;
      if (end < bytes_.size())
        damage(DamageKind::kTrailingBytes, end,
               std::to_string(bytes_.size() - end) + " trailing bytes after the packet terminator, from offset " +
                   std::to_string(end));
      return std::nullopt;
    }
    if (type != kMessageType) {
      damage(DamageKind::kBadMessageStart, offset_,
             "message " + std::to_string(number) + " at offset " + std::to_string(offset_) +
                 " does not start with 02 00 (found " + hexByte(static_cast<unsigned char>(bytes_.at(offset_))) + " " +
                 hexByte(static_cast<unsigned char>(bytes_.at(offset_ + 1))) + ")");
      return std::nullopt;
    }
  }
  std::optional<MessageView> m(std::in_place);
  ++messagesRead_;
  if (readMessage(*m, number)) done_ = false;  // one byte left is a message cut short in its type
  return m;
}

uint16_t PacketReader::word(size_t offset) { return bytes_.word(offset); }

bool PacketReader::readMessage(MessageView& m, size_t number) {
  m.number = number;
  m.offset = offset_;
  size_t at = offset_;
  auto cutShort = [&](size_t fieldOffset) {
    damage(DamageKind::kTruncatedMessage, fieldOffset,
           "message " + std::to_string(number) + " at offset " + std::to_string(offset_) + " is truncated in its " +
               std::string(messageFieldName(m.reached)) + " (offset " + std::to_string(fieldOffset) +
               "): the file ends at offset " + std::to_string(bytes_.size()));
    return false;
  };

  // The seven words and the date, as much of them as the file holds.
  std::string_view fixed = bytes_.view(at, kMessageFixedSize + kDateTimeSize);
  uint16_t* words[] = {&m.messageType, &m.origNode, &m.destNode, &m.origNet, &m.destNet, &m.attribute, &m.cost};
  for (size_t word = 0; word < std::size(words); ++word) {
    if (fixed.size() < 2 * word + 2) return cutShort(at + 2 * word);
    *words[word] = getU16le(fixed, 2 * word);
    m.reached = static_cast<MessageField>(static_cast<int>(m.reached) + 1);
  }
  at += kMessageFixedSize;

  std::string_view date = fixed.substr(kMessageFixedSize);
  m.dateTime.assign(date.substr(0, date.find('\0')));
  if (date.size() < kDateTimeSize) return cutShort(at);
  at += kDateTimeSize;
  m.reached = MessageField::kToName;

  struct TextField {
    std::string* value;
    size_t limit;
    bool* cut;
  };
  const TextField texts[] = {{&m.toName, limits_.name, &m.headerFieldCut},
                             {&m.fromName, limits_.name, &m.headerFieldCut},
                             {&m.subject, limits_.subject, &m.headerFieldCut},
                             {&m.text, limits_.text, &m.textCut}};
  for (const TextField& text : texts) {
    std::string* field = text.value;
    size_t end = std::string::npos;
    if (text.limit == std::string::npos) {
      end = bytes_.findNul(at);
      field->assign(bytes_.view(at, end == std::string::npos ? std::string::npos : end - at));
    } else {
      // The kept bytes and one more tell whether the field goes on past them.
      size_t nul = std::string::npos;
      std::string_view kept = bytes_.viewBeforeNul(at, text.limit + 1, nul);
      if (nul != std::string::npos) {
        field->assign(kept);
        end = nul;
      } else {
        *text.cut = kept.size() > text.limit;
        field->assign(kept.substr(0, text.limit));
        end = bytes_.findNul(at + text.limit, true);
      }
    }
    if (end == std::string::npos) {
      if (field == &m.text && limits_.lines) splitText(m);
      return cutShort(at);
    }
    at = end + 1;
    m.reached = static_cast<MessageField>(static_cast<int>(m.reached) + 1);
  }
  if (limits_.lines) splitText(m);
  offset_ = at;
  return true;
}

// Lines end with CR; a last line without one still counts. Lines that
// start with byte 1 are control lines (kludges).
void PacketReader::splitText(MessageView& m) {
  std::string_view text = m.text;
  while (!text.empty()) {
    size_t cr = text.find('\r');
    std::string_view line = text.substr(0, cr);
    if (!line.empty() && line[0] == '\x01') m.kludges.emplace_back(line.substr(1));
    else m.textLines.emplace_back(line);
    text = cr == std::string_view::npos ? std::string_view() : text.substr(cr + 1);
  }
}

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

PacketView readPacket(const std::string& bytes) {
  PacketReader reader(bytes);
  PacketView view;
  view.size = bytes.size();
  view.headerComplete = reader.headerComplete();
  view.header = reader.header();
  while (std::optional<MessageView> message = reader.nextMessage()) view.messages.push_back(std::move(*message));
  view.damages = reader.damages();
  view.valid = view.damages.empty();
  for (const Damage& d : view.damages) view.damage += (view.damage.empty() ? "" : "; ") + d.description;
  return view;
}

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
