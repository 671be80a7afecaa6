// Fuzzes the packet viewer: readPacket over any bytes, and the sysop's
// report of what it read. The input is the packet file's content, handed
// over in a string of its own length, so a read past the bytes is an
// AddressSanitizer report. Reading never fails; a packet is valid exactly
// when no damage was found, and then every message is whole, the fields read
// are the bytes of the file and the file is the header, the messages and the
// terminator, nothing more. The report, also under the input as file name,
// holds no control byte but its line ends.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "fuzz_support.h"
#include "pktformat/packet_layout.h"
#include "pktformat/packet_reader.h"
#include "pktview/packet_report.h"

namespace {

using namespace PacketLayout;

// The bytes of a whole packed message rebuilt from its fields; the date
// field comes from the file, since the view keeps it only up to its NUL.
std::string messageBytes(const MessageView& m, std::string_view dateField) {
  std::string bytes;
  for (uint16_t word : {m.messageType, m.origNode, m.destNode, m.origNet, m.destNet, m.attribute, m.cost})
    putU16le(bytes, word);
  bytes += dateField;
  for (const std::string* text : {&m.toName, &m.fromName, &m.subject, &m.text}) bytes += *text + '\0';
  return bytes;
}

// The text's lines, ended by CR, a last one without.
size_t lineCount(std::string_view text) {
  size_t lines = 0;
  for (char c : text) lines += c == '\r';
  return lines + (!text.empty() && text.back() != '\r');
}

void checkMessages(const std::string& bytes, const PacketView& packet) {
  size_t offset = kHeaderSize;
  for (size_t i = 0; i < packet.messages.size(); ++i) {
    const MessageView& m = packet.messages[i];
    FUZZ_CHECK(m.number == i + 1, "messages are numbered from 1 in file order");
    FUZZ_CHECK(m.offset == offset, "a message starts where the one before it ended");
    FUZZ_CHECK(m.complete() || i + 1 == packet.messages.size(), "only the last message may be cut short");
    FUZZ_CHECK(m.dateTime.size() <= kDateTimeSize && m.dateTime.find('\0') == std::string::npos,
               "the date is read up to its NUL");
    for (const auto* lines : {&m.kludges, &m.textLines})
      for (const std::string& line : *lines) FUZZ_CHECK(line.find('\r') == std::string::npos, "a line holds no CR");
    FUZZ_CHECK(m.kludges.size() + m.textLines.size() == lineCount(m.text), "every line of the text is kept once");
    if (!m.complete()) break;
    FUZZ_CHECK(m.messageType == kMessageType, "a whole message starts with 02 00");
    std::string rebuilt = messageBytes(m, std::string_view(bytes).substr(offset + kMessageFixedSize, kDateTimeSize));
    FUZZ_CHECK(bytes.compare(offset, rebuilt.size(), rebuilt) == 0, "a whole message's fields are its bytes");
    offset += rebuilt.size();
  }
  if (packet.valid) {
    FUZZ_CHECK(packet.headerComplete && packet.header.packetType == kPacketType, "a valid packet has a type-2 header");
    FUZZ_CHECK(packet.size == offset + kTerminatorSize, "a valid packet is header, messages and terminator");
    FUZZ_CHECK(bytes.compare(offset, std::string::npos, std::string(kTerminatorSize, '\0')) == 0,
               "a valid packet ends with 00 00");
  }
}

void checkDamages(const PacketView& packet) {
  FUZZ_CHECK(packet.valid == packet.damages.empty(), "a packet is valid exactly when no damage was found");
  FUZZ_CHECK(packet.valid == packet.damage.empty(), "the damage text is empty exactly for a valid packet");
  std::string joined;
  size_t lastOffset = 0;
  for (const Damage& d : packet.damages) {
    FUZZ_CHECK(!d.description.empty(), "every damage is described");
    FUZZ_CHECK(d.offset >= lastOffset && d.offset <= packet.size, "damages lie in the file, in file order");
    lastOffset = d.offset;
    joined += (joined.empty() ? "" : "; ") + d.description;
  }
  FUZZ_CHECK(packet.damage == joined, "the damage text joins the descriptions");
  bool cutShort = !packet.messages.empty() && !packet.messages.back().complete();
  bool reportedCut = false;
  for (const Damage& d : packet.damages) reportedCut |= d.kind == DamageKind::kTruncatedMessage;
  FUZZ_CHECK(cutShort == reportedCut, "a message cut short is reported as truncated, and only then");
  FUZZ_CHECK(packet.headerComplete == (packet.size >= kHeaderSize), "the header is read whenever the file holds it");
}

// Decodes one UTF-8 sequence at i; false when it is not well formed.
bool nextCodePoint(std::string_view text, size_t& i, uint32_t& codePoint) {
  unsigned char lead = static_cast<unsigned char>(text[i]);
  size_t length = lead < 0x80             ? 1
                  : (lead & 0xE0) == 0xC0 ? 2
                  : (lead & 0xF0) == 0xE0 ? 3
                  : (lead & 0xF8) == 0xF0 ? 4
                                          : 0;
  if (length == 0 || i + length > text.size()) return false;
  codePoint = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    unsigned char next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return false;
    codePoint = codePoint << 6 | (next & 0x3F);
  }
  i += length;
  return true;
}

void checkReport(const std::string& name, const PacketView& packet) {
  std::ostringstream out;
  writePacketReport(out, name, packet);
  std::string report = out.str();
  FUZZ_CHECK(report.substr(0, 4) == "==> ", "the report starts with the file's name line");
  FUZZ_CHECK(!report.empty() && report.back() == '\n', "the report ends with a whole line");
  for (size_t i = 0; i < report.size();) {
    uint32_t codePoint = 0;
    FUZZ_CHECK(nextCodePoint(report, i, codePoint), "the report is UTF-8");
    bool control = codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0);
    FUZZ_CHECK(!control || codePoint == '\n', "the report holds no control character but line feeds");
  }
  size_t lastLine = report.rfind('\n', report.size() - 2);
  std::string_view verdict = std::string_view(report).substr(lastLine == std::string::npos ? 0 : lastLine + 1);
  FUZZ_CHECK(verdict.substr(0, 9) == "Verdict: ", "the last line is the verdict");
  FUZZ_CHECK((verdict.substr(9, 3) == "OK,") == packet.valid, "the verdict is OK exactly for a valid packet");
  size_t messageLines = 0;
  for (size_t start = 0; start < report.size(); start = report.find('\n', start) + 1)
    messageLines += report.compare(start, 8, "Message ") == 0;
  FUZZ_CHECK(messageLines == packet.messages.size(), "every message read is shown under its own line");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  PacketView packet = readPacket(bytes);
  FUZZ_CHECK(packet.size == bytes.size(), "the size is the file's");
  checkDamages(packet);
  checkMessages(bytes, packet);
  checkReport("packet.pkt", packet);
  checkReport(bytes.substr(0, 64), packet);
  return 0;
}
