// From a packed message's text to the lines a caller of the board reads.
#include "toss/netmail_text.h"

#include <algorithm>

#include "common/text.h"

namespace {

constexpr char kControlStart = '\x01';
constexpr char kSoftReturn = '\x8D';
constexpr char kBoardLineEnd = '\xE3';
constexpr std::string_view kSeenBy = "SEEN-BY:";
constexpr std::string_view kSubjectLabel = "Subject: ";

// The raw lines: split at CR, CR LF, a lone LF; soft line ends joined.
std::vector<std::string> rawLines(std::string_view text) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool followedByLf = i + 1 < text.size() && text[i + 1] == '\n';
    if (c == '\r' || c == '\n') {
      if (c == '\r' && followedByLf) ++i;
      lines.emplace_back();
    } else if (c == kSoftReturn && followedByLf) {
      ++i;
      if (!lines.back().empty() && lines.back().back() != ' ') lines.back() += ' ';
    } else {
      lines.back() += c == kBoardLineEnd ? '?' : c;
    }
  }
  if (lines.back().empty()) lines.pop_back();  // the text's last line end
  return lines;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The value of a control line "KEYWORD value" or "KEYWORD: value".
std::string controlValue(std::string_view line, std::string_view keyword) {
  std::string_view rest = line.substr(keyword.size());
  if (!rest.empty() && rest[0] == ':') rest.remove_prefix(1);
  while (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
  return std::string(trimTrailingBlanks(rest));
}

// True when the control line is of the keyword: the keyword, then a blank or ":".
bool isControl(std::string_view line, std::string_view keyword) {
  return startsWith(line, keyword) && line.size() > keyword.size() &&
         (line[keyword.size()] == ' ' || line[keyword.size()] == ':');
}

}  // namespace

std::string boardField(std::string_view field) {
  std::string out(field);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F') c = ' ';
  size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return std::string(trimTrailingBlanks(std::string_view(out).substr(first)));
}

NetmailControl readNetmailControl(std::string_view text) {
  NetmailControl control;
  auto take = [](std::string& field, std::string_view line, std::string_view keyword) {
    if (field.empty() && isControl(line, keyword)) field = controlValue(line, keyword);
  };
  for (const std::string& raw : rawLines(text)) {
    if (raw.empty() || raw[0] != kControlStart) continue;
    std::string_view line = std::string_view(raw).substr(1);
    take(control.msgid, line, "MSGID");
    take(control.intl, line, "INTL");
    take(control.fmpt, line, "FMPT");
    take(control.topt, line, "TOPT");
  }
  return control;
}

std::vector<std::string> visibleLines(std::string_view text) {
  std::vector<std::string> lines;
  for (std::string& line : rawLines(text)) {
    if (startsWith(line, std::string_view(&kControlStart, 1)) || startsWith(line, kSeenBy)) continue;
    lines.push_back(std::move(line));
  }
  while (!lines.empty() && trimTrailingBlanks(lines.back()).empty()) lines.pop_back();
  return lines;
}

std::vector<std::string> wrapLine(std::string_view line, size_t width) {
  std::vector<std::string> pieces;
  while (line.size() > width) {
    size_t blank = line.substr(0, width + 1).find_last_of(' ');
    size_t end = blank;
    while (end != std::string_view::npos && end > 0 && line[end - 1] == ' ') --end;
    if (blank == std::string_view::npos || end == 0) {
      pieces.emplace_back(line.substr(0, width));
      line.remove_prefix(width);
      continue;
    }
    pieces.emplace_back(line.substr(0, end));
    line.remove_prefix(blank + 1);
    while (!line.empty() && line[0] == ' ') line.remove_prefix(1);
  }
  pieces.emplace_back(line);
  return pieces;
}

NetmailText boardText(std::string_view subject, std::string_view packedText, bool textCut, size_t lineLength,
                      size_t lineLimit) {
  NetmailText result;
  result.control = readNetmailControl(packedText);
  std::vector<std::string> lines = rawLines(std::string(kSubjectLabel) + std::string(subject));
  for (std::string& line : visibleLines(packedText)) lines.push_back(std::move(line));
  for (const std::string& line : lines) {
    for (std::string& piece : wrapLine(line, lineLength)) {
      result.lines.push_back(std::move(piece));
      if (result.lines.size() > lineLimit) break;
    }
    if (result.lines.size() > lineLimit) break;
  }
  if (result.lines.size() > lineLimit || textCut) {
    result.lines.resize(std::min(result.lines.size(), lineLimit - 1));
    result.lines.emplace_back(kCutLine);
    result.cut = true;
  }
  return result;
}
