// Reading header records as the board writes them.
#include "msgbase/header_reading.h"

#include <algorithm>

#include "common/text.h"
#include "msgbase/record_layout.h"

namespace {

// Copies the bytes over the string's own: a field of the same width as in
// the last header keeps its string's length and room.
void copyInto(std::string& to, std::string_view bytes) {
  if (to.size() != bytes.size()) to.resize(bytes.size());
  std::copy(bytes.begin(), bytes.end(), to.begin());
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the digits at pos into value; false when there are none or when
// their number leaves 16 bits.
bool readNumber(std::string_view text, size_t& pos, long& value) {
  const size_t start = pos;
  value = 0;
  for (; pos < text.size() && isDigit(text[pos]); ++pos) {
    value = value * 10 + (text[pos] - '0');
    if (value > 32767) return false;
  }
  return pos > start;
}

bool readSeparator(std::string_view text, size_t& pos, char separator) {
  if (pos >= text.size() || text[pos] != separator) return false;
  ++pos;
  return true;
}

// The length of the zone:net/node[.point] address that the text begins
// with, or 0 when it does not begin with one.
size_t fullAddressLength(std::string_view text) {
  size_t pos = 0;
  long number = 0;
  if (!readNumber(text, pos, number) || number < 1 || !readSeparator(text, pos, ':')) return 0;
  if (!readNumber(text, pos, number) || !readSeparator(text, pos, '/') || !readNumber(text, pos, number)) return 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    if (!readNumber(text, pos, number)) return 0;
  }
  return pos;
}

bool isDigitAt(std::string_view text, size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; }

// "dd?dd?dd" with the given separators (the second may also be the export mark).
bool hasShape(std::string_view field, char first, char second) {
  for (size_t at : {0u, 1u, 3u, 4u, 6u, 7u})
    if (!isDigitAt(field, at)) return false;
  return field[2] == first && (field[5] == second || field[5] == HeaderLayout::kExportMark);
}

}  // namespace

void readHeaderFields(std::string_view record, MessageHeader& header) {
  for (const HeaderField& field : kHeaderFields) {
    std::string_view bytes = field.layout.in(record);
    copyInto(header.*field.member, field.trimmed ? trimTrailingBlanks(bytes) : bytes);
  }
}

bool looksLikeHeader(std::string_view record) {
  using namespace HeaderLayout;
  char flag = kActiveFlag.in(record)[0];
  return (flag == kActive || flag == kKilled) && hasShape(kTime.in(record), ':', ':') &&
         hasShape(kDate.in(record), '-', '-');
}

std::string replyDestination(std::string_view subject) {
  if (!subject.starts_with(kReplyMark)) return "";
  const std::string_view rest = subject.substr(kReplyMark.size());
  const size_t length = fullAddressLength(rest);
  if (length == 0 || kReplyMark.size() + length >= HeaderLayout::kSubject.width) return "";
  std::string_view after = rest.substr(length);
  if (after.starts_with('*')) after.remove_prefix(1);  // the export mark of the message replied to
  if (after.find_first_not_of(' ') != std::string_view::npos) return "";
  return std::string(rest.substr(0, length));
}
