// The packet report. One label per line, values lined up in one column; a
// message cut short shows the fields it has, the cut one marked, so the
// sysop sees how far the writer got.
#include "pktview/packet_report.h"

#include <cstdio>

#include "common/cp437.h"
#include "common/text.h"

namespace {

// Lays a parsed PacketView out as labelled lines. writePacketReport drives it: the file name, the
// header if it was read in full, each message through writeMessage, then the verdict. Those
// writers hand label and value to field or fieldLines, which keep the value column, while text
// stored in a message passes through visibleText first. How much of a message appears depends on
// its reached field alone.
constexpr std::string_view kIndent = "                ";  // the column of the values

// The label with its two spaces and colon must stay shorter than kIndent, since resize would cut a
// longer one. "Product code" makes 15 characters and so keeps one space before its value.
void field(std::ostream& out, std::string_view label, const std::string& value) {
  std::string line = "  " + std::string(label) + ":";
  line.resize(kIndent.size(), ' ');
  out << line << value << '\n';
}

// Lines under one label: the first beside it, the rest in the value column.
void fieldLines(std::ostream& out, std::string_view label, const std::vector<std::string>& lines,
                std::string_view prefix = "") {
  // An empty list still gets its label, so a message without kludges is told apart from one cut
  // before its text.
  if (lines.empty()) {
    field(out, label, "(none)");
    return;
  }
  field(out, label, std::string(prefix) + visibleText(lines.front()));
  for (size_t i = 1; i < lines.size(); ++i) out << kIndent << prefix << visibleText(lines[i]) << '\n';
}

std::string hex4(unsigned value) {
  // The callers pass at most 16 bits, so the longest result, "FFFFh" with its NUL, takes 6 of the
  // 8 bytes.
  char text[8];
  std::snprintf(text, sizeof text, "%04Xh", value);
  return text;
}

std::string hex2(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", value);
  return text;
}

// The width is a minimum, not a limit: 7 gives "07", while a year stored as 1998 comes out whole.
std::string twoDigits(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02u", value);
  return text;
}

std::string netNode(unsigned net, unsigned node) { return std::to_string(net) + "/" + std::to_string(node); }

void writeHeader(std::ostream& out, const PacketHeaderView& h) {
  out << "Packet header\n";
  field(out, "Origin", std::to_string(h.origZone) + ":" + netNode(h.origNet, h.origNode));
  field(out, "Destination", std::to_string(h.destZone) + ":" + netNode(h.destNet, h.destNode));
  field(out, "Date", twoDigits(h.year) + "-" + twoDigits(h.month) + "-" + twoDigits(h.day) + " " +
                         twoDigits(h.hour) + ":" + twoDigits(h.minute) + ":" + twoDigits(h.second));
  field(out, "Packet type", std::to_string(h.packetType));
  field(out, "Product code", hex2(h.productCode) + ", serial " + hex2(h.serialNumber));
  // Only the presence of a password is reported, so the report can be passed on without giving it
  // away.
  field(out, "Password", h.hasPassword() ? "present" : "none");
  if (h.capabilityWord != 0) field(out, "Capability", hex4(h.capabilityWord) + " (type 2+ header, read as type 2)");
}

std::string attributeText(uint16_t attribute) {
  std::string text = hex4(attribute);
  std::vector<std::string_view> names = attributeNames(attribute);
  if (names.empty()) text += " (none)";
  for (std::string_view name : names) text += " " + std::string(name);
  return text;
}

// Whether the file reached the field: the field where a message was cut is
// shown marked, the fields after it not at all.
bool shown(const MessageView& m, MessageField f) { return m.reached >= f; }
// A file that ends after "Hel" in the subject gives "Hel <cut off>"; a field read in full comes
// back without the mark.
std::string value(const MessageView& m, MessageField f, const std::string& text) {
  return m.reached == f ? visibleText(text) + " <cut off>" : visibleText(text);
}

// The tests compare MessageField values, so they hold only while the enum keeps the file order of
// the fields.
void writeMessage(std::ostream& out, const MessageView& m) {
  using F = MessageField;
  out << "Message " << m.number << " at offset " << m.offset << (m.complete() ? "" : " (cut short)") << '\n';
  // Strictly greater, because reached names a field not read in full: at kDestNet the destination
  // net is still missing. Both addresses wait for it, as it is the last of their four words. Half
  // a number is of no use, whereas the text fields below are shown even when partial.
  if (m.reached > F::kDestNet) {
    field(out, "Origin", netNode(m.origNet, m.origNode));
    field(out, "Destination", netNode(m.destNet, m.destNode));
  }
  if (m.reached > F::kAttribute) field(out, "Attributes", attributeText(m.attribute));
  if (m.reached > F::kCost && m.cost != 0) field(out, "Cost", std::to_string(m.cost));
  if (shown(m, F::kDateTime)) field(out, "Date", value(m, F::kDateTime, m.dateTime));
  if (shown(m, F::kToName)) field(out, "To", value(m, F::kToName, m.toName));
  if (shown(m, F::kFromName)) field(out, "From", value(m, F::kFromName, m.fromName));
  if (shown(m, F::kSubject)) field(out, "Subject", value(m, F::kSubject, m.subject));
  if (shown(m, F::kText)) {
    fieldLines(out, "Kludges", m.kludges, "^A");
    fieldLines(out, "Text", m.textLines);
    // The text is already split into lines here, so the mark gets a row of its own instead of
    // coming from value.
    if (m.reached == F::kText) out << kIndent << "<cut off>\n";
  }
}

}  // namespace

std::string visibleText(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    // Plain char may be signed; byte E9h would then compare as negative, pass the test below and
    // be treated as ASCII.
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x80)
      appendCaretForm(out, c);
    else
      out += cp437Glyph(byte);
  }
  return out;
}

void writePacketReport(std::ostream& out, const std::string& name, const PacketView& packet) {
  out << "==> " << visibleText(name) << " <==\n";
  if (packet.headerComplete) writeHeader(out, packet.header);
  for (const MessageView& m : packet.messages) writeMessage(out, m);
  if (packet.valid) {
    out << "Verdict: OK, " << packet.messages.size() << (packet.messages.size() == 1 ? " message" : " messages")
        << " in " << packet.size << " bytes\n";
  } else {
    out << "Verdict: DAMAGED: " << packet.damage << '\n';
  }
}
