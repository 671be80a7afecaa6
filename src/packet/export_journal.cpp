// Writing and reading the entries of the export journal.
#include "packet/export_journal.h"

#include <zlib.h>

#include <optional>

#include "common/bytes.h"
#include "msgbase/record_layout.h"

namespace {

using namespace JournalLayout;

constexpr size_t kReadPiece = 64 * 1024;

std::string framed(char kind, uint32_t batch, const std::string& body) {
  std::string entry(1, kind);
  putU32le(entry, static_cast<uint32_t>(body.size()));
  putU32le(entry, batch);
  entry += body;
  putU32le(entry, checkOf(entry));
  return entry;
}

void putText(std::string& out, const std::string& text) {
  putU16le(out, static_cast<uint16_t>(text.size()));
  out += text;
}

// Reads body fields in order; a read past the end leaves ok false.
class BodyReader {
 public:
  explicit BodyReader(const std::string& body) : body_(body) {}
  bool ok() const { return ok_ && at_ == body_.size(); }
  uint8_t u8() { return have(1) ? static_cast<uint8_t>(body_[at_++]) : 0; }
  uint16_t u16() { return have(2) ? (at_ += 2, getU16le(body_, at_ - 2)) : 0; }
  uint32_t u32() { return have(4) ? (at_ += 4, getU32le(body_, at_ - 4)) : 0; }
  uint64_t u64() { return have(8) ? (at_ += 8, getU64le(body_, at_ - 8)) : 0; }
  std::string bytes(size_t size) { return have(size) ? (at_ += size, body_.substr(at_ - size, size)) : ""; }
  std::string text() { return bytes(u16()); }

 private:
  bool have(size_t size) {
    if (at_ + size > body_.size()) ok_ = false;
    return ok_;
  }
  const std::string& body_;
  size_t at_ = 0;
  bool ok_ = true;
};

bool readPacketBody(const std::string& body, JournalPacket& packet) {
  BodyReader in(body);
  packet.number = in.u32();
  packet.isNew = in.u8() != 0;
  packet.identity.device = in.u64();
  packet.identity.inode = in.u64();
  packet.base = in.u64();
  packet.terminator = in.bytes(2);
  packet.path = in.text();
  packet.temporary = in.text();
  return in.ok();
}

bool readMessageBody(const std::string& body, JournalMessage& message) {
  BodyReader in(body);
  message.packet = in.u32();
  message.record = static_cast<int16_t>(in.u16());
  message.start = in.u64();
  message.length = in.u32();
  message.check = in.u32();
  message.asRead = in.bytes(kRecordSize);
  message.marked = in.bytes(kRecordSize);
  return in.ok();
}

}  // namespace

uint32_t checkOf(std::string_view bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  while (!bytes.empty()) {
    uInt piece = static_cast<uInt>(std::min<size_t>(bytes.size(), 1u << 30));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), piece);
    bytes.remove_prefix(piece);
  }
  return static_cast<uint32_t>(crc);
}

std::string journalEntry(uint32_t batch, const JournalPacket& packet) {
  std::string body;
  putU32le(body, packet.number);
  body += static_cast<char>(packet.isNew ? 1 : 0);
  putU64le(body, packet.identity.device);
  putU64le(body, packet.identity.inode);
  putU64le(body, packet.base);
  body += (packet.terminator + std::string(2, '\0')).substr(0, 2);
  putText(body, packet.path);
  putText(body, packet.temporary);
  return framed(kPacketKind, batch, body);
}

std::string journalEntry(uint32_t batch, const JournalMessage& message) {
  std::string body;
  putU32le(body, message.packet);
  putU16le(body, static_cast<uint16_t>(message.record));
  putU64le(body, message.start);
  putU32le(body, message.length);
  putU32le(body, message.check);
  body += message.asRead;
  body += message.marked;
  return framed(kMessageKind, batch, body);
}

std::string renamedEntry(uint32_t batch) { return framed(kRenamedKind, batch, ""); }

void readJournal(File& journal, const std::function<void(const JournalPacket&)>& onPacket,
                 const std::function<void(const JournalMessage&)>& onMessage,
                 const std::function<void()>& onRenamed) {
  std::string held;
  int64_t offset = 0;
  bool atEnd = false;
  // Tops up what is held; false when the file has nothing more.
  auto readMore = [&] {
    if (atEnd) return false;
    std::string piece = journal.readAt(offset, kReadPiece);
    offset += static_cast<int64_t>(piece.size());
    atEnd = piece.size() < kReadPiece;
    held += piece;
    return true;
  };
  size_t at = 0;  // the next entry within held
  std::optional<uint32_t> batch;  // the number of the first entry's batch
  for (;;) {
    if (held.size() - at < kFrameSize) {
      held.erase(0, at);
      at = 0;
      if (!readMore()) return;
      continue;
    }
    size_t bodyLength = getU32le(held, at + kKindSize);
    if (bodyLength > kLongestBody) return;
    if (held.size() - at < kFrameSize + bodyLength) {
      held.erase(0, at);
      at = 0;
      if (!readMore()) return;
      continue;
    }
    size_t checked = kBodyOffset + bodyLength;
    if (getU32le(held, at + checked) != checkOf(std::string_view(held).substr(at, checked))) return;
    uint32_t entryBatch = getU32le(held, at + kKindSize + kLengthSize);
    if (batch && *batch != entryBatch) return;
    batch = entryBatch;
    std::string body = held.substr(at + kBodyOffset, bodyLength);
    char kind = held[at];
    at += kFrameSize + bodyLength;
    if (kind == kPacketKind) {
      JournalPacket packet;
      if (!readPacketBody(body, packet)) return;
      onPacket(packet);
    } else if (kind == kMessageKind) {
      JournalMessage message;
      if (!readMessageBody(body, message)) return;
      onMessage(message);
    } else if (kind == kRenamedKind && body.empty()) {
      onRenamed();
    } else {
      return;
    }
  }
}
