#include "echo/echo_areas.h"

#include <algorithm>
#include <optional>

#include "address/board_addresses.h"
#include "address/subject_address.h"
#include "common/error_number.h"
#include "common/file_system.h"
#include "common/text.h"

namespace {

std::vector<std::string> wordsOf(std::string_view value) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < value.size()) {
    size_t start = value.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    size_t end = value.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = value.size();
    words.emplace_back(value.substr(start, end - start));
    at = end;
  }
  return words;
}

bool isTagCharacter(char c) { return c > ' ' && c < '\x7F'; }

// One AREAn line read and checked on its own; the checks against the other
// areas follow in readEchoAreas.
EchoArea readArea(const std::string& keyword, const std::string& value, const std::vector<FidoAddress>& board) {
  auto refuse = [&](int16_t number, std::string_view problem) {
    badSetting(number, keyword, value, problem);
  };
  std::vector<std::string> words = wordsOf(value);
  if (words.size() < 3) refuse(ErrorNumber::kIllegalFunctionCall, "not an echo tag, a message file and a link");
  EchoArea area{keyword, upperCase(words[0]), words[1], {}};
  if (area.tag.size() > kMaxTagLength || !std::all_of(area.tag.begin(), area.tag.end(), isTagCharacter))
    refuse(ErrorNumber::kIllegalFunctionCall, "the echo tag is longer than 50 characters or holds a control character");
  for (size_t i = 2; i < words.size(); ++i) {
    std::optional<FidoAddress> link = readAddress(words[i]);
    if (!link || !isExporterAddress(words[i]) || link->point != 0)
      refuse(ErrorNumber::kIllegalFunctionCall, "the link " + words[i] + " is not a zone:net/node address");
    if (isBoardAddress(board, *link))
      refuse(ErrorNumber::kIllegalFunctionCall, "the link " + words[i] + " is one of the board's own addresses");
    if (std::find(area.links.begin(), area.links.end(), *link) != area.links.end())
      refuse(ErrorNumber::kIllegalFunctionCall, "the link " + words[i] + " is given twice");
    area.links.push_back(*link);
  }
  if (area.messageFile.size() > kMaxMessageFileNameLength)
    refuse(ErrorNumber::kIllegalFunctionCall, "the message file's name is longer than 255 characters");
  if (!fileSystem().isRegularFile(area.messageFile))
    refuse(ErrorNumber::kFileNotFound, "the conference's message file does not exist");
  return area;
}

// A message file's name and the file it names, looked up once, so that
// every area's file is compared with every other's without a look at the
// file system for each pair.
struct NamedFile {
  std::string name;
  std::optional<FileIdentity> identity;
};

NamedFile namedFile(const std::string& name) { return {name, fileSystem().identityOf(name)}; }

// True when both name one file, however they are spelled.
bool sameFile(const NamedFile& a, const NamedFile& b) {
  if (equalsInUpperCase(a.name, upperCase(b.name))) return true;
  return a.identity && b.identity && *a.identity == *b.identity;
}

}  // namespace

std::vector<EchoArea> readEchoAreas(const Settings& settings) {
  std::vector<EchoArea> areas;
  if (settings.areas.empty()) return areas;
  std::vector<FidoAddress> board = boardAddresses(settings);
  NamedFile messageBase = namedFile(settings.msgBase);
  std::vector<NamedFile> files;
  for (size_t i = 0; i < settings.areas.size(); ++i) {
    std::string keyword = "AREA" + std::to_string(i + 1);
    const std::string& value = settings.areas[i];
    EchoArea area = readArea(keyword, value, board);
    NamedFile file = namedFile(area.messageFile);
    if (sameFile(file, messageBase))
      badSetting(ErrorNumber::kIllegalFunctionCall, keyword, value, "the message file is MSGBASE, the netmail's");
    for (size_t earlier = 0; earlier < areas.size(); ++earlier) {
      if (areas[earlier].tag == area.tag)
        badSetting(ErrorNumber::kIllegalFunctionCall, keyword, value,
                   "the echo tag is " + areas[earlier].keyword + "'s");
      if (sameFile(files[earlier], file))
        badSetting(ErrorNumber::kIllegalFunctionCall, keyword, value,
                   "the message file is " + areas[earlier].keyword + "'s");
    }
    areas.push_back(std::move(area));
    files.push_back(std::move(file));
  }
  return areas;
}

std::string originText(const Settings& settings) {
  return settings.origin.empty() ? std::string(kDefaultOriginText) : settings.origin;
}

void checkOriginText(const Settings& settings) {
  if (settings.origin.empty()) return;
  for (char c : settings.origin)
    if (static_cast<unsigned char>(c) < ' ')
      badSetting(ErrorNumber::kIllegalFunctionCall, "ORIGIN", settings.origin, "holds a control character");
  size_t longest = 0;
  for (const FidoAddress& address : boardAddresses(settings)) longest = std::max(longest, addressText(address).size());
  size_t length = std::string_view(" * Origin: ").size() + settings.origin.size() + 3 + longest;
  if (length > kMaxOriginLineLength)
    badSetting(ErrorNumber::kIllegalFunctionCall, "ORIGIN", settings.origin,
               "the origin line would be " + std::to_string(length) + " characters long, 79 at most");
}
