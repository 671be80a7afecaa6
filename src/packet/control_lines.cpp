#include "packet/control_lines.h"

#include <iterator>
#include <string_view>

#include "address/origin_choice.h"
#include "address/route_choice.h"
#include "address/subject_address.h"
#include "common/text.h"
#include "config/configuration.h"
#include "packet/msgid_serials.h"
#include "packet/reply_thread.h"
#include "scan/header_scan.h"

namespace {

constexpr char kControlLineStart = '\x01';
constexpr char kControlLineEnd = '\r';
constexpr std::string_view kMsgid = "MSGID: ";
constexpr std::string_view kReply = "REPLY: ";
constexpr std::string_view kIntl = "INTL ";
constexpr std::string_view kFmpt = "FMPT ";
constexpr std::string_view kTopt = "TOPT ";

void appendLine(std::string& out, std::string_view keyword, std::string_view value) {
  out += kControlLineStart;
  out += keyword;
  out += value;
  out += kControlLineEnd;
}

// An address text up to its first ".", trailing blanks removed: zone:net/node as written.
std::string shortForm(std::string_view addressText) {
  return std::string(trimTrailingBlanks(addressText.substr(0, addressText.find('.'))));
}

// A serial in upper-case hex digits without leading zeros, appended to out.
void appendHexSerial(std::string& out, int64_t serial) {
  constexpr char kHexDigits[] = "0123456789ABCDEF";
  char hex[16];
  char* first = std::end(hex);
  auto bits = static_cast<uint64_t>(serial);
  do {
    *--first = kHexDigits[bits & 0xF];
    bits >>= 4;
  } while (bits != 0);
  out.append(first, std::end(hex));
}

// Written in place: it is the one line of every message.
void appendMsgid(std::string& out) {
  int64_t serial = uniqueSerial(timeSerial(messageHeader.time));
  out += kControlLineStart;
  out += kMsgid;
  out += originAddressText;
  out += ' ';
  appendHexSerial(out, serial);
  out += kControlLineEnd;
}

void appendReply(std::string& out) {
  if (repliedMessage) out += replyLine(repliedMessage->msgid);
}

void appendIntl(std::string& out) {
  if (packetRouted)
    appendLine(out, kIntl, addressText(nodeOf(destinationAddress)) + " " + addressText(nodeOf(originAddress)));
  else if (originAddress.zone != destinationAddress.zone || settings.intl == 1)
    appendLine(out, kIntl, shortForm(destinationField()) + " " + shortForm(originAddressText));
}

void appendPoints(std::string& out) {
  if (originAddress.point > 0) appendLine(out, kFmpt, std::to_string(originAddress.point));
  if (destinationAddress.point > 0) appendLine(out, kTopt, std::to_string(destinationAddress.point));
}

}  // namespace

void appendControlLines(std::string& out) {
  appendMsgid(out);
  appendReply(out);
  appendIntl(out);
  appendPoints(out);
  out += kChrsLine;
}

std::string msgidLine() {
  std::string line;
  appendMsgid(line);
  return line;
}

std::string replyLine(std::string_view msgid) {
  std::string line;
  if (!msgid.empty()) appendLine(line, kReply, msgid);
  return line;
}

std::string echomailMsgidLine(std::string_view origin, int64_t serial) {
  std::string line;
  line += kControlLineStart;
  line += kMsgid;
  line += origin;
  line += ' ';
  appendHexSerial(line, serial);
  line += kControlLineEnd;
  return line;
}

std::string addressingLines() {
  std::string lines;
  appendIntl(lines);
  appendPoints(lines);
  return lines;
}
