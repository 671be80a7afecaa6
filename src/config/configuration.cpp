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
#include "run/console.h"

namespace {

constexpr std::string_view kFirstStatusLine = "STATUS:  Initializing Tarsier configuration                   ";
constexpr int kStatusRow = 23;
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

std::string readConfigValue(std::string_view keyword, int16_t length) {
  if (!fileSlots.configOrMessageBase) fail(ErrorNumber::kBadFileNumber, "configuration file not open");
  if (length < 0) fail(ErrorNumber::kIllegalFunctionCall, "negative keyword length");
  size_t keywordLength = static_cast<size_t>(length);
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
  auto read = [](std::string_view keyword) {
    return readConfigValue(keyword, static_cast<int16_t>(keyword.size()));
  };
  settings.sysop = read("SYSOP");
  settings.msgBase = read("MSGBASE");
  settings.elvisMode = numberFromText(read("ELVISMODE"));
  settings.expletive = read("EXPLETIVE");
  settings.address = read("ADDRESS");
  settings.flavor = read("FLAVOR");
  settings.outbound = read("OUTBOUND");
  for (size_t i = 0; i < settings.aka.size(); ++i) settings.aka[i] = read("AKA" + std::to_string(i + 1));
  settings.intl = numberFromText(read("INTL"));
  settings.inbound = read("INBOUND");
  auto file = std::move(fileSlots.configOrMessageBase);
  file->close();
}
