// Reading TARSIER.CFG. Lines end at CR LF, at a CR or a LF alone, at a
// Ctrl-Z (which also ends the file) or at the physical end of the file; a
// UTF-8 byte-order mark that an editor put in front of the first line is
// passed over. The reader goes back to the top for every keyword, as the
// lookup asks.
#include "config/configuration.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "common/error_number.h"
#include "common/failure.h"
#include "common/number.h"
#include "common/program_state.h"
#include "common/text.h"
#include "console/console.h"

Settings settings;

void resetSettings() { settings = {}; }

namespace {

constexpr std::string_view kFirstStatusLine = "STATUS:  Initializing Tarsier configuration                   ";
constexpr char kCtrlZ = 0x1A;
constexpr size_t kMaxValueLength = 25;
constexpr size_t kShortLine = 3;  // lines shorter than this are passed over
constexpr size_t kChunkSize = 4096;
constexpr std::string_view kUnknownKeyword = "not a keyword of TARSIER.CFG";
constexpr std::string_view kNoKeyword = "no keyword at the start of the line";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr const char* kNotAnUnpackLimit = "not a whole number of MiB from 1 to 32767";

// Reads lines from the open configuration file through the file abstraction.
class LineReader {
 public:
  explicit LineReader(File& file) : file_(file), size_(file.size()) {
    bool marked = true;
    for (size_t i = 0; i < kByteOrderMark.size() && marked; ++i)
      marked = byteAt(static_cast<int64_t>(i)) == static_cast<unsigned char>(kByteOrderMark[i]);
    if (marked) position_ = static_cast<int64_t>(kByteOrderMark.size());
  }

  // The end test: the physical end of the file as the lookup found it
  // (looked at once, not for every line) or a Ctrl-Z at the position.
  bool atEnd() {
    if (position_ >= size_) return true;
    return byteAt(position_) == kCtrlZ;
  }

  // The next line, without its line end. Fails with 62 when no data is left
  // although the end test saw some (the file shrank under the reader).
  std::string readLine() {
    std::string line;
    int c = byteAt(position_);
    if (c < 0) fail(ErrorNumber::kInputPastEnd, "TARSIER.CFG: input past end of file");
    while (c >= 0 && c != '\r' && c != '\n' && c != kCtrlZ) {
      line += static_cast<char>(c);
      c = byteAt(++position_);
    }
    if (c == '\r' && byteAt(++position_) == '\n') ++position_;
    else if (c == '\n') ++position_;
    return line;
  }

 private:
  // The byte at an offset, or -1 past the end of the file.
  int byteAt(int64_t offset) {
    if (offset < chunkStart_ || offset >= chunkStart_ + static_cast<int64_t>(chunk_.size())) {
      chunkStart_ = offset;
      chunk_ = file_.readAt(offset, kChunkSize);
      if (chunk_.empty()) return -1;
    }
    return static_cast<unsigned char>(chunk_[static_cast<size_t>(offset - chunkStart_)]);
  }

  File& file_;
  int64_t size_;
  int64_t position_ = 0;
  int64_t chunkStart_ = 0;
  std::string chunk_;
};

// A text without the blanks and tabs at its end: an editor's tab before a
// comment is no part of the value.
std::string_view trimTrailingSpace(std::string_view text) {
  size_t end = text.find_last_not_of(" \t");
  return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

// A line with its trailing comment (from the first ";") and the blanks and tabs before it removed.
std::string withoutTrailingComment(const std::string& line) {
  size_t semicolon = line.find(';');
  if (semicolon == std::string::npos) return line;
  return std::string(trimTrailingSpace(std::string_view(line).substr(0, semicolon)));
}

// The separator between a keyword and its value: one blank, tab or "=", or
// an "=" with blanks or tabs around it ("ADDRESS = 1:234/5").
size_t valueStart(std::string_view line, size_t keywordLength) {
  size_t at = keywordLength;
  auto isBlank = [&](size_t i) { return i < line.size() && (line[i] == ' ' || line[i] == '\t'); };
  size_t afterBlanks = at;
  while (isBlank(afterBlanks)) ++afterBlanks;
  if (afterBlanks < line.size() && line[afterBlanks] == '=') {
    ++afterBlanks;
    while (isBlank(afterBlanks)) ++afterBlanks;
    return afterBlanks;
  }
  return at + 1;
}

}  // namespace

namespace {

// UNPACKLIMIT's value: no line gives 0, the default; anything else must
// be a whole number of MiB from 1 up.
int16_t unpackLimitFromText(const std::string& value) {
  if (value.empty()) return 0;
  int16_t limit = numberFromText(value);
  if (limit < 1 || numberValue(value) != limit) fail(ErrorNumber::kIllegalFunctionCall, kNotAnUnpackLimit);
  return limit;
}

}  // namespace

const std::array<ConfigurationKeyword, 22> kConfigurationKeywords = {{
    {"SYSOP",     ValueKind::kText,      [](std::string value) { settings.sysop = std::move(value); }},
    {"MSGBASE",   ValueKind::kPath,      [](std::string value) { settings.msgBase = std::move(value); }},
    {"ELVISMODE", ValueKind::kText,      [](std::string value) { settings.elvisMode = numberFromText(value); }},
    {"EXPLETIVE", ValueKind::kText,      [](std::string value) { settings.expletive = std::move(value); }},
    {"ADDRESS",   ValueKind::kText,      [](std::string value) { settings.address = std::move(value); }},
    {"FLAVOR",    ValueKind::kText,      [](std::string value) { settings.flavor = std::move(value); }},
    {"OUTBOUND",  ValueKind::kDirectory, [](std::string value) { settings.outbound = std::move(value); }},
    {"AKA1",      ValueKind::kText,      [](std::string value) { settings.aka[0] = std::move(value); }},
    {"AKA2",      ValueKind::kText,      [](std::string value) { settings.aka[1] = std::move(value); }},
    {"AKA3",      ValueKind::kText,      [](std::string value) { settings.aka[2] = std::move(value); }},
    {"AKA4",      ValueKind::kText,      [](std::string value) { settings.aka[3] = std::move(value); }},
    {"AKA5",      ValueKind::kText,      [](std::string value) { settings.aka[4] = std::move(value); }},
    {"AKA6",      ValueKind::kText,      [](std::string value) { settings.aka[5] = std::move(value); }},
    {"AKA7",      ValueKind::kText,      [](std::string value) { settings.aka[6] = std::move(value); }},
    {"AKA8",      ValueKind::kText,      [](std::string value) { settings.aka[7] = std::move(value); }},
    {"AKA9",      ValueKind::kText,      [](std::string value) { settings.aka[8] = std::move(value); }},
    {"INTL",      ValueKind::kText,      [](std::string value) { settings.intl = numberFromText(value); }},
    {"INBOUND",   ValueKind::kDirectory, [](std::string value) { settings.inbound = std::move(value); }},
    {"INSECURE",  ValueKind::kDirectory, [](std::string value) { settings.insecureInbound = std::move(value); }},
    {"TOSSINSECURE", ValueKind::kText,   [](std::string value) { settings.tossInsecure = numberFromText(value); }},
    {"UNPACKLIMIT", ValueKind::kText,    [](std::string value) { settings.unpackLimit = unpackLimitFromText(value); }},
    {"ORIGIN",    ValueKind::kWholeText, [](std::string value) { settings.origin = std::move(value); }},
}};

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The next line the lookups look at, without its trailing comment: lines
// shorter than kShortLine and comment lines are passed over. False at the
// end of the file; lineNumber counts every line read.
bool nextLookedAtLine(LineReader& reader, std::string& line, int& lineNumber) {
  while (!reader.atEnd()) {
    line = reader.readLine();
    ++lineNumber;
    if (line.size() < kShortLine || line[0] == ';') continue;
    line = withoutTrailingComment(line);
    return true;
  }
  return false;
}

// The value a looked-at line gives the keyword, at most maxLength
// characters of it; nothing when the line does not begin with the keyword
// (or, for a numbered one, goes on with a digit after it).
std::optional<std::string> valueInLine(const std::string& line, std::string_view keyword, bool numbered,
                                       size_t maxLength) {
  size_t keywordLength = keyword.size();
  if (line.size() == keywordLength && upperCase(trimTrailingBlanks(line)) == keyword) return "1";
  if (line.size() < keywordLength || upperCase(line.substr(0, keywordLength)) != keyword) return std::nullopt;
  if (numbered && line.size() > keywordLength && isDigit(line[keywordLength])) return std::nullopt;
  size_t start = valueStart(line, keywordLength);
  if (line.size() <= start) return "";
  return std::string(trimTrailingSpace(std::string_view(line).substr(start, maxLength)));
}

// The lookup of both kinds of keyword: the first line from the top that
// begins with the keyword (and, for a numbered one, does not go on with a
// digit) gives the value, at most maxLength characters of it.
SettingLine lookUp(std::string_view keyword, bool numbered, size_t maxLength) {
  if (!fileSlots.config) fail(ErrorNumber::kBadFileNumber, "configuration file not open");
  LineReader reader(*fileSlots.config);
  int lineNumber = 0;
  std::string line;
  while (nextLookedAtLine(reader, line, lineNumber))
    if (std::optional<std::string> value = valueInLine(line, keyword, numbered, maxLength))
      return {std::move(*value), lineNumber};
  return {"", 0};
}

// The number of the list's keyword a looked-at line begins with, when it is
// one the list reads (1 up to most, no leading zero): the only number whose
// lookup takes the line.
std::optional<int> listNumberInLine(const std::string& line, std::string_view list, int most) {
  if (line.size() <= list.size() || upperCase(line.substr(0, list.size())) != list) return std::nullopt;
  size_t end = list.size();
  while (end < line.size() && isDigit(line[end])) ++end;
  std::string_view digits = std::string_view(line).substr(list.size(), end - list.size());
  if (digits.empty() || digits[0] == '0' || digits.size() > std::to_string(most).size()) return std::nullopt;
  int number = 0;
  for (char c : digits) number = 10 * number + (c - '0');
  if (number > most) return std::nullopt;
  return number;
}

}  // namespace

const std::array<NumberedConfigurationKeyword, 3> kNumberedConfigurationKeywords = {{
    {"ROUTE", &Settings::routes, kMaxNumberedKeywords},
    {"PKTPWD", &Settings::packetPasswords, kMaxNumberedKeywords},
    {"AREA", &Settings::areas, kMaxAreaKeywords},
}};

SettingLine findSetting(std::string_view keyword, size_t maxLength) { return lookUp(keyword, false, maxLength); }

SettingLine findNumberedSetting(std::string_view keyword) { return lookUp(keyword, true, std::string::npos); }

// The whole list in one reading from the top, not one per number (a board
// with hundreds of AREA lines would read its file hundreds of times): each
// number's first line decides, as findNumberedSetting's lookup of it would.
std::vector<std::string> readNumberedConfigList(std::string_view keyword, int most) {
  if (!fileSlots.config) fail(ErrorNumber::kBadFileNumber, "configuration file not open");
  std::vector<SettingLine> found(static_cast<size_t>(most) + 1);
  LineReader reader(*fileSlots.config);
  int lineNumber = 0;
  std::string line;
  while (nextLookedAtLine(reader, line, lineNumber)) {
    std::optional<int> number = listNumberInLine(line, keyword, most);
    if (!number || found[*number].line != 0) continue;
    std::string name = std::string(keyword) + std::to_string(*number);
    if (std::optional<std::string> value = valueInLine(line, name, true, std::string::npos))
      found[*number] = {std::move(*value), lineNumber};
  }
  std::vector<std::string> values;
  for (int number = 1; number <= most && !found[number].value.empty(); ++number) {
    settings.lines[std::string(keyword) + std::to_string(number)] = found[number].line;
    values.push_back(std::move(found[number].value));
  }
  return values;
}

std::string readConfigValue(std::string_view keyword) { return findSetting(keyword, kMaxValueLength).value; }

void badSetting(int16_t number, const std::string& keyword, const std::string& value, std::string_view problem,
                bool showValue) {
  auto found = settings.lines.find(keyword);
  int line = found == settings.lines.end() ? 0 : found->second;
  std::string shown = showValue ? " \"" + value + "\"" : "";
  std::string where = line > 0 ? "TARSIER.CFG line " + std::to_string(line) + ": " + keyword + shown
                               : "TARSIER.CFG: no " + keyword + " line";
  fail(number, where + ": " + std::string(problem));
}

namespace {

// A keyword's value as its kind takes it: a path or a whole text as it
// stands, a directory also without its trailing slashes ("OUT/" is the
// directory OUT), any other text cut to 25 characters.
std::string valueOf(const ConfigurationKeyword& keyword) {
  bool path = keyword.kind != ValueKind::kText;
  SettingLine found = findSetting(keyword.name, path ? std::string::npos : kMaxValueLength);
  settings.lines[std::string(keyword.name)] = found.line;
  std::string value = found.value;
  if (keyword.kind == ValueKind::kDirectory)
    while (value.size() > 1 && value.back() == '/') value.pop_back();
  return value;
}

}  // namespace

namespace {

bool isLetterOrDigit(char c) { return isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A numbered keyword of a list: the list's name and a number from 1 up to
// the list's most, written without a leading zero (ROUTE1, PKTPWD12,
// AREA120; not ROUTE0, ROUTE01 or ROUTE100).
bool isNumberedKeyword(std::string_view word) {
  for (const NumberedConfigurationKeyword& list : kNumberedConfigurationKeywords) {
    if (word.size() <= list.name.size() || word.substr(0, list.name.size()) != list.name) continue;
    std::string_view number = word.substr(list.name.size());
    if (number.size() > std::to_string(list.most).size() || number[0] == '0') return false;
    int value = 0;
    for (char c : number) {
      if (!isDigit(c)) return false;
      value = 10 * value + (c - '0');
    }
    return value <= list.most;
  }
  return false;
}

bool isKnownKeyword(std::string_view word) {
  for (const ConfigurationKeyword& keyword : kConfigurationKeywords)
    if (word == keyword.name) return true;
  return isNumberedKeyword(word);
}

}  // namespace

namespace {

// The numbered keywords' lines that checkKeywordLines saw, for the check
// that each list has no gap.
struct NumberedLine {
  std::string keyword;
  int line;
};
std::vector<NumberedLine> numberedLines;

// A numbered line past the end of its list (ROUTE3 after ROUTE1, or after
// an empty ROUTE2) would never be read: it is refused, not left aside.
void checkListsHaveNoGap() {
  for (const NumberedLine& numbered : numberedLines) {
    for (const NumberedConfigurationKeyword& list : kNumberedConfigurationKeywords) {
      if (numbered.keyword.rfind(list.name, 0) != 0) continue;
      size_t count = (settings.*list.values).size();
      size_t number = std::stoul(numbered.keyword.substr(list.name.size()));
      if (number <= count + 1) continue;  // count + 1: the empty line that ends the list
      std::string missing = std::string(list.name) + std::to_string(count + 1);
      fail(ErrorNumber::kIllegalFunctionCall,
           std::string(kConfigurationFileName) + " line " + std::to_string(numbered.line) + ": " + numbered.keyword +
               ": never read, as its list ends where " + missing + " is missing or empty");
    }
  }
}

}  // namespace

void checkKeywordLines() {
  if (!fileSlots.config) fail(ErrorNumber::kBadFileNumber, "configuration file not open");
  numberedLines.clear();
  LineReader reader(*fileSlots.config);
  for (int lineNumber = 1; !reader.atEnd(); ++lineNumber) {
    std::string line = withoutTrailingComment(reader.readLine());
    if (line.empty() || line[0] == ';' || trimTrailingSpace(line).empty()) continue;
    size_t wordEnd = 0;
    while (wordEnd < line.size() && isLetterOrDigit(line[wordEnd])) ++wordEnd;
    std::string word = upperCase(std::string_view(line).substr(0, wordEnd));
    if (isNumberedKeyword(word)) numberedLines.push_back({word, lineNumber});
    if (isKnownKeyword(word)) continue;
    std::string where = std::string(kConfigurationFileName) + " line " + std::to_string(lineNumber) + ": ";
    if (word.empty())
      fail(ErrorNumber::kIllegalFunctionCall, where + "\"" + line + "\": " + std::string(kNoKeyword));
    std::string_view value = std::string_view(line).substr(wordEnd);
    value.remove_prefix(std::min(value.size(), value.find_first_not_of(" \t=")));
    // A mistyped packet password's line may hold the password: not shown.
    bool secret = word.rfind("PKT", 0) == 0;
    std::string shown = secret || value.empty() ? "" : " \"" + std::string(value) + "\"";
    fail(ErrorNumber::kIllegalFunctionCall, where + word + shown + ": " + std::string(kUnknownKeyword));
  }
}

void findSettingsFile() {
  std::string name(kConfigurationFileName);
  if (fileSystem().isRegularFile(name)) return;
  std::error_code unknown;
  std::string directory = std::filesystem::current_path(unknown).string();
  bool directoryInItsPlace = fileSystem().isDirectory(name);
  fail(directoryInItsPlace ? ErrorNumber::kPathFileAccessError : ErrorNumber::kFileNotFound,
       "no " + name + " in " + (directory.empty() ? std::string(".") : directory) + ": " +
           std::strerror(directoryInItsPlace ? EISDIR : ENOENT));
}

void loadSettings() {
  console.locate(kStatusRow, 1);
  console.setColours(Colour::kBrightWhite, Colour::kGreen);
  console.write(kFirstStatusLine);
  fileSlots.config = fileSystem().open(std::string(kConfigurationFileName), OpenMode::kReadOnly);
  checkKeywordLines();
  for (const ConfigurationKeyword& keyword : kConfigurationKeywords) {
    std::string value = valueOf(keyword);
    try {
      keyword.store(value);
    } catch (const Failure& failure) {
      // Only the numbers can fail here: one outside 16 bits, or an unpack limit below 1.
      badSetting(failure.errorNumber, std::string(keyword.name), value,
                 failure.errorNumber == ErrorNumber::kOverflow ? "a number out of range" : failure.what());
    }
  }
  for (const NumberedConfigurationKeyword& list : kNumberedConfigurationKeywords)
    settings.*list.values = readNumberedConfigList(list.name, list.most);
  checkListsHaveNoGap();
  auto file = std::move(fileSlots.config);
  file->close();
}

