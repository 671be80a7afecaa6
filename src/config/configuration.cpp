// Reading TARSIER.CFG. Lines end at CR LF, at a CR or a LF alone, at a
// Ctrl-Z (which also ends the file) or at the physical end of the file. The
// reader goes back to the top for every keyword, as the lookup asks.
#include "config/configuration.h"

#include <array>

#include "common/error_number.h"
#include "common/failure.h"
#include "common/number.h"
#include "common/program_state.h"
#include "common/text.h"
#include "console/console.h"

Settings settings;

namespace {

constexpr std::string_view kFirstStatusLine = "STATUS:  Initializing Tarsier configuration                   ";
constexpr char kCtrlZ = 0x1A;
constexpr size_t kMaxValueLength = 25;
constexpr size_t kShortLine = 3;  // lines shorter than this are passed over
constexpr size_t kChunkSize = 4096;

// Reads lines from the open configuration file through the file abstraction.
class LineReader {
 public:
  explicit LineReader(File& file) : file_(file) {}

  // The end test: the physical end of the file or a Ctrl-Z at the position.
  bool atEnd() {
    if (position_ >= file_.size()) return true;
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
  int64_t position_ = 0;
  int64_t chunkStart_ = 0;
  std::string chunk_;
};

// A line with its trailing comment (from the first ";") and the blanks before it removed.
std::string withoutTrailingComment(const std::string& line) {
  size_t semicolon = line.find(';');
  if (semicolon == std::string::npos) return line;
  return std::string(trimTrailingBlanks(std::string_view(line).substr(0, semicolon)));
}

}  // namespace

const std::array<ConfigurationKeyword, 18> kConfigurationKeywords = {{
    {"SYSOP",     [](std::string value) { settings.sysop = std::move(value); }},
    {"MSGBASE",   [](std::string value) { settings.msgBase = std::move(value); }},
    {"ELVISMODE", [](std::string value) { settings.elvisMode = numberFromText(value); }},
    {"EXPLETIVE", [](std::string value) { settings.expletive = std::move(value); }},
    {"ADDRESS",   [](std::string value) { settings.address = std::move(value); }},
    {"FLAVOR",    [](std::string value) { settings.flavor = std::move(value); }},
    {"OUTBOUND",  [](std::string value) { settings.outbound = std::move(value); }},
    {"AKA1",      [](std::string value) { settings.aka[0] = std::move(value); }},
    {"AKA2",      [](std::string value) { settings.aka[1] = std::move(value); }},
    {"AKA3",      [](std::string value) { settings.aka[2] = std::move(value); }},
    {"AKA4",      [](std::string value) { settings.aka[3] = std::move(value); }},
    {"AKA5",      [](std::string value) { settings.aka[4] = std::move(value); }},
    {"AKA6",      [](std::string value) { settings.aka[5] = std::move(value); }},
    {"AKA7",      [](std::string value) { settings.aka[6] = std::move(value); }},
    {"AKA8",      [](std::string value) { settings.aka[7] = std::move(value); }},
    {"AKA9",      [](std::string value) { settings.aka[8] = std::move(value); }},
    {"INTL",      [](std::string value) { settings.intl = numberFromText(value); }},
    {"INBOUND",   [](std::string value) { settings.inbound = std::move(value); }},
}};

std::string readConfigValue(std::string_view keyword) {
  if (!fileSlots.configOrMessageBase) fail(ErrorNumber::kBadFileNumber, "configuration file not open");
  size_t keywordLength = keyword.size();
  LineReader reader(*fileSlots.configOrMessageBase);
  while (!reader.atEnd()) {
    std::string line = reader.readLine();
    if (line.size() < kShortLine || line[0] == ';') continue;
    line = withoutTrailingComment(line);
    if (line.size() == keywordLength && upperCase(trimTrailingBlanks(line)) == keyword) return "1";
    if (line.size() >= keywordLength && upperCase(line.substr(0, keywordLength)) == keyword) {
      if (line.size() <= keywordLength + 1) return "";
      return std::string(trimTrailingBlanks(std::string_view(line).substr(keywordLength + 1, kMaxValueLength)));
    }
  }
  return "";
}

void loadSettings() {
  console.locate(kStatusRow, 1);
  console.setColours(Colour::kBrightWhite, Colour::kGreen);
  console.write(kFirstStatusLine);
  fileSlots.configOrMessageBase = fileSystem().open(std::string(kConfigurationFileName), OpenMode::kReadOnly);
  for (const ConfigurationKeyword& keyword : kConfigurationKeywords) keyword.store(readConfigValue(keyword.name));
  auto file = std::move(fileSlots.configOrMessageBase);
  file->close();
}
