// The lines and keys of the history of tossed netmail and echomail.
#include "history/toss_history.h"

#include <charconv>
#include <vector>

#include "common/number.h"

namespace {

void appendNumber(std::string& out, int number) {
  char digits[16];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

// The digest in kDigestDigits lower-case hex digits, appended to out.
void appendDigest(std::string& out, uint64_t digest) {
  constexpr char kDigits[] = "0123456789abcdef";
  for (size_t i = 0; i < kDigestDigits; ++i) out += kDigits[(digest >> (60 - 4 * i)) & 0xF];
}

bool isDigest(std::string_view text) {
  if (text.size() != kDigestDigits) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

HistoryLine parseHistoryLine(std::string_view line) {
  std::string_view fields[4];
  size_t start = 0;
  for (std::string_view& field : fields) {
    size_t tab = line.find(kHistorySeparator, start);
    if (tab == std::string_view::npos) {
      HistoryLine whole;
      whole.key = std::string(line);
      return whole;
    }
    field = line.substr(start, tab - start);
    start = tab + 1;
  }
  HistoryLine parsed;
  parsed.state = fields[0].empty() ? kPostedState : fields[0][0];
  parsed.number = static_cast<int>(numberValue(fields[1]));
  parsed.record = static_cast<int>(numberValue(fields[2]));
  parsed.toName = std::string(fields[3]);
  parsed.key = std::string(line.substr(start));
  return parsed;
}

void appendStorable(std::string& out, std::string_view text) {
  size_t from = out.size();
  out.append(text);
  for (size_t i = from; i < out.size(); ++i)
    if (out[i] == kHistorySeparator || out[i] == '\n' || out[i] == '\r') out[i] = ' ';
}

void writeHistoryLine(std::string& line, char state, int number, int record, std::string_view toName,
                      std::string_view key) {
  line.clear();
  line += state;
  line += kHistorySeparator;
  appendNumber(line, number);
  line += kHistorySeparator;
  appendNumber(line, record);
  line += kHistorySeparator;
  appendStorable(line, toName.substr(0, kMostToNameBytes));
  line += kHistorySeparator;
  appendStorable(line, key.substr(0, kMostKeyBytes));
  line += '\n';
}

std::string msgidKey(std::string_view msgid, uint64_t digest) {
  std::string key;
  key.reserve(kMostKeyBytes);
  key = kMsgidKeyLabel;
  appendStorable(key, msgid.substr(0, kMostMsgidBytes));
  key += ' ';
  appendDigest(key, digest);
  return key;
}

std::string digestKey(uint64_t digest) {
  std::string key(kDigestKeyLabel);
  appendDigest(key, digest);
  return key;
}

std::string areaKey(std::string_view tag, std::string_view key) {
  std::string out(kAreaKeyLabel);
  appendStorable(out, tag.substr(0, kMostTagBytes));
  out += ' ';
  out += key;
  return out;
}

std::string_view keyArea(std::string_view key) {
  if (key.substr(0, kAreaKeyLabel.size()) != kAreaKeyLabel) return {};
  key.remove_prefix(kAreaKeyLabel.size());
  return key.substr(0, key.find(' '));
}

std::string_view keyMsgid(std::string_view key) {
  if (key.substr(0, kAreaKeyLabel.size()) == kAreaKeyLabel) {
    size_t tagEnd = key.find(' ', kAreaKeyLabel.size());
    key = tagEnd == std::string_view::npos ? std::string_view() : key.substr(tagEnd + 1);
  }
  if (key.substr(0, kMsgidKeyLabel.size()) != kMsgidKeyLabel) return {};
  std::string_view msgid = key.substr(kMsgidKeyLabel.size());
  size_t digestStart = msgid.size() > kDigestDigits ? msgid.size() - kDigestDigits : 0;
  if (digestStart > 0 && msgid[digestStart - 1] == ' ' && isDigest(msgid.substr(digestStart)))
    msgid = msgid.substr(0, digestStart - 1);
  return msgid;
}
