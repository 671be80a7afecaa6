// Writing and reading the entries of the export journal.
#include "packet/export_journal.h"

#include <algorithm>
#include <optional>

#include "common/bytes.h"
#include "common/text.h"
#include "msgbase/record_layout.h"

namespace {

using namespace JournalLayout;

constexpr size_t kReadPiece = 64 * 1024;

// Puts fields into bytes already made room for, least significant byte first.
class FieldWriter {
 public:
  explicit FieldWriter(char* at) : at_(at) {}
  void u8(uint8_t value) { *at_++ = static_cast<char>(value); }
  void u16(uint16_t value) { little(value, 2); }
  void u32(uint32_t value) { little(value, 4); }
  void u64(uint64_t value) { little(value, 8); }
  // A header record: 128 bytes (blanks for a view of none).
  void record(std::string_view bytes) {
    size_t used = std::min(bytes.size(), kRecordSize);
    at_ = std::copy_n(bytes.data(), used, at_);
    at_ = std::fill_n(at_, kRecordSize - used, ' ');
  }

 private:
  void little(uint64_t value, size_t size) {
    for (size_t i = 0; i < size; ++i) *at_++ = static_cast<char>(value >> (8 * i));
  }
  char* at_;
};

void putText(std::string& out, const std::string& text) {
  putU16le(out, static_cast<uint16_t>(text.size()));
  out += text;
}

// Reads body fields in order; a read past the end leaves ok false.
class BodyReader {
 public:
  explicit BodyReader(std::string_view body) : body_(body) {}
  bool ok() const { return ok_ && at_ == body_.size(); }
  uint8_t u8() { return have(1) ? static_cast<uint8_t>(body_[at_++]) : 0; }
  uint16_t u16() { return have(2) ? (at_ += 2, getU16le(body_, at_ - 2)) : 0; }
  uint32_t u32() { return have(4) ? (at_ += 4, getU32le(body_, at_ - 4)) : 0; }
  uint64_t u64() { return have(8) ? (at_ += 8, getU64le(body_, at_ - 8)) : 0; }
  std::string_view bytes(size_t size) { return have(size) ? (at_ += size, body_.substr(at_ - size, size)) : ""; }
  std::string_view text() { return bytes(u16()); }

 private:
  bool have(size_t size) {
    if (at_ + size > body_.size()) ok_ = false;
    return ok_;
  }
  std::string_view body_;
  size_t at_ = 0;
  bool ok_ = true;
};

// Where a message entry's copy lies: its packet, the marked record, its
// place and length in the packet and the check of its bytes; the fields
// every message entry begins with.
void readPlace(BodyReader& in, JournalMessage& message) {
  message.packet = in.u32();
  message.record = static_cast<int16_t>(in.u16());
  message.start = in.u64();
  message.length = in.u32();
  message.check = in.u32();
}

void putPlace(std::string& out, const JournalMessage& message) {
  putU32le(out, message.packet);
  putU16le(out, static_cast<uint16_t>(message.record));
  putU64le(out, message.start);
  putU32le(out, message.length);
  putU32le(out, message.check);
}

// The link an echomail entry's copy is for, net/node in its zone.
void readLink(BodyReader& in, JournalMessage& message) {
  message.link.zone = in.u16();
  message.link.net = in.u16();
  message.link.node = in.u16();
  message.link.point = 0;
}

void putLink(std::string& out, const JournalMessage& message) {
  putU16le(out, message.link.zone);
  putU16le(out, message.link.net);
  putU16le(out, message.link.node);
}

bool readPacketBody(std::string_view body, JournalPacket& packet) {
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

// A message entry's body, of this version's form or of an earlier one's
// (whose marked record or names are read past: see the grammar).
bool readMessageBody(std::string_view body, char kind, JournalMessage& message) {
  BodyReader in(body);
  readPlace(in, message);
  message.asRead = in.bytes(kRecordSize);
  if (kind == kEarlierWholeMessageKind) {
    in.bytes(kRecordSize);
  } else if (kind == kEarlierNamedMessageKind) {
    in.bytes(in.u8());
    in.bytes(in.u8());
  }
  return in.ok();
}

bool readEchomailBody(std::string_view body, JournalMessage& message) {
  BodyReader in(body);
  readPlace(in, message);
  message.asRead = {};
  message.echoNumber = in.u16();
  readLink(in, message);
  message.echoTag = in.bytes(in.u8());
  return in.ok() && !message.echoTag.empty();
}

void appendEchomailEntry(std::string& out, uint32_t batch, const JournalMessage& message) {
  size_t begin = beginJournalEntry(out, kEchomailKind, batch);
  putPlace(out, message);
  putU16le(out, message.echoNumber);
  putLink(out, message);
  std::string_view tag = message.echoTag.substr(0, 255);
  out += static_cast<char>(tag.size());
  out += tag;
  endJournalEntry(out, begin);
}

bool readForwardedBody(std::string_view body, JournalMessage& message) {
  BodyReader in(body);
  readPlace(in, message);
  message.asRead = {};
  message.forwardedUpTo = in.u64();
  readLink(in, message);
  return in.ok() && message.forwardedUpTo != 0;
}

void appendForwardedEntry(std::string& out, uint32_t batch, const JournalMessage& message) {
  size_t begin = beginJournalEntry(out, kForwardedKind, batch);
  putPlace(out, message);
  putU64le(out, message.forwardedUpTo);
  putLink(out, message);
  endJournalEntry(out, begin);
}

}  // namespace

void appendJournalEntry(std::string& out, uint32_t batch, const JournalPacket& packet) {
  size_t begin = beginJournalEntry(out, kPacketKind, batch);
  putU32le(out, packet.number);
  out += static_cast<char>(packet.isNew ? 1 : 0);
  putU64le(out, packet.identity.device);
  putU64le(out, packet.identity.inode);
  putU64le(out, packet.base);
  out += (packet.terminator + std::string(2, '\0')).substr(0, 2);
  putText(out, packet.path);
  putText(out, packet.temporary);
  endJournalEntry(out, begin);
}

void appendJournalEntry(std::string& out, uint32_t batch, const JournalMessage& message) {
  if (message.forwardedUpTo != 0) return appendForwardedEntry(out, batch, message);
  if (!message.echoTag.empty()) return appendEchomailEntry(out, batch, message);
  size_t begin = out.size();
  out.resize(begin + kFrameSize + kMessageBodySize);
  FieldWriter entry(out.data() + begin);
  entry.u8(static_cast<uint8_t>(kMessageKind));
  entry.u32(static_cast<uint32_t>(kMessageBodySize));
  entry.u32(batch);
  entry.u32(message.packet);
  entry.u16(static_cast<uint16_t>(message.record));
  entry.u64(message.start);
  entry.u32(message.length);
  entry.u32(message.check);
  entry.record(message.asRead);
  entry.u32(checkOf(std::string_view(out).substr(begin, kBodyOffset + kMessageBodySize)));
}

std::string journalEntry(uint32_t batch, const JournalPacket& packet) {
  std::string entry;
  appendJournalEntry(entry, batch, packet);
  return entry;
}

std::string journalEntry(uint32_t batch, const JournalMessage& message) {
  std::string entry;
  appendJournalEntry(entry, batch, message);
  return entry;
}

std::string renamedEntry(uint32_t batch) {
  std::string entry;
  endJournalEntry(entry, beginJournalEntry(entry, kRenamedKind, batch));
  return entry;
}

int64_t readJournal(File& journal, const std::function<void(const JournalPacket&)>& onPacket,
                    const std::function<void(const JournalMessage&)>& onMessage,
                    const std::function<void()>& onRenamed, JournalReading reading) {
  const bool own = reading.ownLength >= 0;
  std::string held;    // the journal's bytes from heldFrom on
  int64_t heldFrom = 0;
  size_t at = 0;       // the next entry within held
  bool atEnd = false;  // held reaches the end of the file (or of this run's own part)
  // Reads the file again from the next entry on, at least need bytes; false
  // when held reaches the end already.
  auto readOn = [&](size_t need) {
    if (atEnd) return false;
    heldFrom += static_cast<int64_t>(at);
    at = 0;
    size_t want = std::max(kReadPiece, need);
    if (own) want = static_cast<size_t>(std::min<int64_t>(reading.ownLength - heldFrom, static_cast<int64_t>(want)));
    journal.readInto(heldFrom, want, held);
    atEnd = held.size() < want || (own && heldFrom + static_cast<int64_t>(held.size()) >= reading.ownLength);
    return true;
  };
  int64_t taken = 0;  // the file's bytes of the entries handed on
  std::optional<uint32_t> batch;  // the number of the first entry's batch
  JournalPacket packet;
  JournalMessage message;
  for (;;) {
    if (held.size() - at < kFrameSize) {
      if (!readOn(kFrameSize)) return taken;
      continue;
    }
    size_t bodyLength = getU32le(held, at + kKindSize);
    if (bodyLength > kLongestBody) return taken;
    if (held.size() - at < kFrameSize + bodyLength) {
      if (!readOn(kFrameSize + bodyLength)) return taken;
      continue;
    }
    size_t checked = kBodyOffset + bodyLength;
    if (!own && getU32le(held, at + checked) != checkOf(std::string_view(held).substr(at, checked))) return taken;
    uint32_t entryBatch = getU32le(held, at + kKindSize + kLengthSize);
    if (batch && *batch != entryBatch) return taken;
    batch = entryBatch;
    std::string_view body = std::string_view(held).substr(at + kBodyOffset, bodyLength);
    char kind = held[at];
    at += kFrameSize + bodyLength;
    if (kind == kPacketKind) {
      if (!readPacketBody(body, packet)) return taken;
      onPacket(packet);
    } else if (kind == kMessageKind || kind == kEarlierWholeMessageKind || kind == kEarlierNamedMessageKind) {
      message.echoTag = {};
      message.link = {};
      message.echoNumber = 0;
      message.forwardedUpTo = 0;
      if (!readMessageBody(body, kind, message)) return taken;
      onMessage(message);
    } else if (kind == kEchomailKind) {
      message.forwardedUpTo = 0;
      if (!readEchomailBody(body, message)) return taken;
      onMessage(message);
    } else if (kind == kForwardedKind) {
      message.echoTag = {};
      message.link = {};
      message.echoNumber = 0;
      if (!readForwardedBody(body, message)) return taken;
      onMessage(message);
    } else if (kind == kRenamedKind && body.empty()) {
      onRenamed();
    } else {
      return taken;
    }
    taken += static_cast<int64_t>(kFrameSize + bodyLength);
  }
}
