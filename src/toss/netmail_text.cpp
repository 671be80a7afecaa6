// From a packed message's text to the lines a caller of the board reads.
#include "toss/netmail_text.h"

#include <algorithm>
#include <array>
#include <optional>

#include "charset/cp437_conversion.h"
#include "common/text.h"
#include "history/replied_message.h"

namespace {

constexpr char kControlStart = '\x01';
constexpr char kSoftReturn = '\x8D';
constexpr char kBoardLineEnd = '\xE3';
constexpr std::string_view kSeenBy = "SEEN-BY:";
constexpr std::string_view kSubjectLabel = kTossedSubjectLabel;  // read back by a reply

// Hands every raw line to take: the text split at CR, CR LF and a lone
// LF, soft line ends joined, E3h as "?", and the last line dropped when
// empty (it is the text's last line end). A line that needs no change is a
// view of the text itself; only one that does is built, in scratch.
// The bytes that end a line or change it.
constexpr std::array<bool, 256> kSpecialBytes = [] {
  std::array<bool, 256> special{};
  for (char c : {'\r', '\n', kSoftReturn, kBoardLineEnd}) special[static_cast<unsigned char>(c)] = true;
  return special;
}();

template <class Take>
void forEachRawLine(std::string_view text, Take&& take) {
  std::string scratch;
  bool built = false;  // the line so far is in scratch
  size_t start = 0;
  const size_t size = text.size();
  for (size_t i = 0; i < size; ++i) {
    if (!built) {  // the plain bytes of a line pass as they are
      while (i < size && !kSpecialBytes[static_cast<unsigned char>(text[i])]) ++i;
      if (i == size) break;
    }
    char c = text[i];
    if (c == '\r' || c == '\n') {
      take(built ? std::string_view(scratch) : text.substr(start, i - start));
      if (c == '\r' && i + 1 < size && text[i + 1] == '\n') ++i;
      start = i + 1;
      built = false;
      continue;
    }
    bool softReturn = c == kSoftReturn && i + 1 < size && text[i + 1] == '\n';
    if (!built && (softReturn || c == kBoardLineEnd)) {
      scratch.assign(text.substr(start, i - start));
      built = true;
    }
    if (!built) continue;
    if (softReturn) {
      ++i;
      if (!scratch.empty() && scratch.back() != ' ') scratch += ' ';
    } else {
      scratch += c == kBoardLineEnd ? '?' : c;
    }
  }
  std::string_view last = built ? std::string_view(scratch) : text.substr(std::min(start, size));
  if (!last.empty()) take(last);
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
  auto blank = [](char c) { return c == ' ' || static_cast<unsigned char>(c) < 0x20 || c == '\x7F'; };
  while (!field.empty() && blank(field.front())) field.remove_prefix(1);
  while (!field.empty() && blank(field.back())) field.remove_suffix(1);
  std::string out(field);
  for (char& c : out)
    if (blank(c)) c = ' ';
  return out;
}

namespace {

// Takes the first of each control line the toss needs.
void takeControl(NetmailControl& control, std::string_view raw) {
  if (raw.empty() || raw[0] != kControlStart) return;
  std::string_view line = raw.substr(1);
  auto take = [&](std::string& field, std::string_view keyword) {
    if (field.empty() && isControl(line, keyword)) field = controlValue(line, keyword);
  };
  take(control.msgid, "MSGID");
  take(control.intl, "INTL");
  take(control.fmpt, "FMPT");
  take(control.topt, "TOPT");
  take(control.chrs, "CHRS");
  take(control.codepage, "CODEPAGE");
}

bool isVisible(std::string_view line) {
  return !startsWith(line, std::string_view(&kControlStart, 1)) && !startsWith(line, kSeenBy);
}

// The visible lines into lines, and the control lines into control, in one
// walk over the text.
void readLines(std::string_view text, NetmailControl& control, std::vector<std::string>& lines) {
  forEachRawLine(text, [&](std::string_view line) {
    takeControl(control, line);
    if (isVisible(line)) lines.emplace_back(line);
  });
  while (!lines.empty() && trimTrailingBlanks(lines.back()).empty()) lines.pop_back();
}

}  // namespace

NetmailControl readNetmailControl(std::string_view text) {
  NetmailControl control;
  forEachRawLine(text, [&](std::string_view line) { takeControl(control, line); });
  return control;
}

std::vector<std::string> visibleLines(std::string_view text) {
  NetmailControl control;
  std::vector<std::string> lines;
  readLines(text, control, lines);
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

namespace {

// The subject line's lines, into lines.
void readSubject(std::string_view subject, std::vector<std::string>& lines) {
  std::string subjectLine;
  subjectLine.reserve(kSubjectLabel.size() + subject.size());
  subjectLine += kSubjectLabel;
  subjectLine += subject;
  forEachRawLine(subjectLine, [&](std::string_view line) { lines.emplace_back(line); });
}

// The line naming a character set not known, as the log shows it.
std::string shownCharset(const NetmailControl& control) {
  std::string line = codepageCounts(control.chrs) ? "CODEPAGE: " + control.codepage : "CHRS: " + control.chrs;
  return caretControlBytes(std::string_view(line).substr(0, kMostShownCharset));
}

// Names the text's character set in result; true when the text is to be
// converted.
bool takeCharset(NetmailText& result) {
  std::optional<TextCharset> charset = charsetNamed(result.control.chrs, result.control.codepage);
  if (!charset) result.unknownCharset = shownCharset(result.control);
  result.charset = charset.value_or(TextCharset::kCp437);
  return result.charset != TextCharset::kCp437;
}

}  // namespace

NetmailText boardText(std::string_view subject, std::string_view packedText, bool textCut, size_t lineLength,
                      size_t lineLimit) {
  NetmailText result;
  std::vector<std::string> lines;
  lines.reserve(16);  // most netmail is a few lines
  readSubject(subject, lines);
  readLines(packedText, result.control, lines);
  // Most texts are the board's own; another is read again, converted.
  if (takeCharset(result)) {
    lines.clear();
    NetmailControl converted;
    readSubject(inCp437(subject, result.charset), lines);
    readLines(inCp437(packedText, result.charset), converted, lines);
  }
  result.lines.reserve(std::min(lines.size(), lineLimit + 1));
  for (std::string& line : lines) {
    if (line.size() <= lineLength) {
      result.lines.push_back(std::move(line));
    } else {
      for (std::string& piece : wrapLine(line, lineLength)) {
        result.lines.push_back(std::move(piece));
        if (result.lines.size() > lineLimit) break;
      }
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

NetmailText echomailBoardText(std::string_view subject, std::string_view packedText, bool subjectLine,
                              bool textCut, size_t lineLength, size_t lineLimit) {
  size_t areaEnd = packedText.find_first_of("\r\n");
  packedText.remove_prefix(areaEnd == std::string_view::npos ? packedText.size() : areaEnd + 1);
  if (areaEnd != std::string_view::npos && packedText.substr(0, 1) == "\n" && packedText.data()[-1] == '\r')
    packedText.remove_prefix(1);
  if (subjectLine) return boardText(subject, packedText, textCut, lineLength, lineLimit);
  // The netmail's conversion with room for one more line, its subject line
  // then taken off: the same wrapping and the same cut at the line limit.
  NetmailText text = boardText({}, packedText, textCut, lineLength, lineLimit + 1);
  text.lines.erase(text.lines.begin());
  return text;
}

std::string inBoardCharacters(std::string_view field, const NetmailText& text) {
  return inCp437(field, text.charset);
}
