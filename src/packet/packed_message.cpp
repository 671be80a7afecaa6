#include "packet/packed_message.h"


#include "address/subject_address.h"
#include "address/origin_choice.h"
#include "address/route_choice.h"
#include "common/bytes.h"
#include "common/number.h"
#include "common/program_state.h"
#include "common/text.h"
#include "config/configuration.h"
#include "console/activity_log_lines.h"
#include "scan/header_scan.h"
#include "scan/message_text.h"
#include "packet/message_date.h"
#include "packet/reply_thread.h"
#include "pktformat/packet_layout.h"

int16_t messageAttribute = 0;

namespace {

// A NUL ends a field of a packed message, so one inside a name or the text
// (a header padded with NULs, text records past the end of the file) would
// cut the field short and break every field after it. Such bytes are left
// out of the packet.
void appendWithoutNul(std::string& out, std::string_view field) {
  for (size_t nul; (nul = field.find('\0')) != std::string_view::npos; field.remove_prefix(nul + 1))
    out.append(field.substr(0, nul));
  out.append(field);
}

// "DD MMM YY  HH:MM:SS": 19 characters with a three-letter month name.
void appendDateString(std::string& out) {
  out += messageDate.day;
  out += ' ';
  out += messageDate.monthName;
  out += ' ';
  out += messageDate.year;
  out += "  ";
  out += messageHeader.time;
}

// The buffers that packedMessageBytes and exportLogLine reuse.
std::string packedMessage;
std::string logLine;

}  // namespace

void setMessageAttribute() {
  messageAttribute = messageHeader.status == "*" ? PacketLayout::kPrivateAttribute : 0;
}

namespace {

// The fixed fields of a packed message, its date string and names.
void appendMessageFront(std::string& out, int16_t attribute) {
  putI16le(out, PacketLayout::kMessageType);
  putU16le(out, originAddress.node);
  putU16le(out, destinationAddress.node);
  putU16le(out, originAddress.net);
  putU16le(out, destinationAddress.net);
  putI16le(out, attribute);
  putI16le(out, PacketLayout::kCost);
  appendDateString(out);
  out += '\0';
  appendWithoutNul(out, messageHeader.toName);
  out += '\0';
  appendWithoutNul(out, messageHeader.fromName);
  out += '\0';
}

}  // namespace

const std::string& packedEchomailBytes(std::string_view subject, std::string_view trailer) {
  std::string& out = packedMessage;
  out.clear();
  appendMessageFront(out, 0);
  appendWithoutNul(out, subject);
  out += '\0';
  appendWithoutNul(out, messageText);
  out += PacketLayout::kTearLine;
  out += '\r';
  appendWithoutNul(out, trailer);
  out += '\0';
  out.append(PacketLayout::kTerminatorSize, '\0');
  return out;
}

const std::string& packedMessageBytes() {
  std::string& out = packedMessage;
  out.clear();
  out.reserve(PacketLayout::kMessageFixedSize + PacketLayout::kDateTimeSize + messageHeader.toName.size() +
              messageHeader.fromName.size() + messageText.size() + 64);
  appendMessageFront(out, messageAttribute);
  out += netmailSubject();
  out += '\0';
  appendWithoutNul(out, messageText);
  out += PacketLayout::kTearLine;
  out += '\0';                                                 // ends the text
  out.append(PacketLayout::kTerminatorSize, '\0');             // ends the packet
  return out;
}

const std::string& exportLogLine() {
  std::string& line = logLine;
  line.clear();
  line += kExportedFrom;
  line += messageHeader.fromName;
  line += kLineAt;
  line += originAddressText;
  line += kLineTo;
  line += messageHeader.toName;
  line += kLineAt;
  if (!packetRouted) return line += destinationField();
  line += trimTrailingBlanks(destinationField());
  line += kLineVia;
  return line += addressText(packetAddress);
}
