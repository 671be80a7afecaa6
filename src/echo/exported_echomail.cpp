#include "echo/exported_echomail.h"

#include <map>
#include <optional>
#include <utility>

#include "common/text.h"
#include "echo/marks_file.h"

namespace {

using MarkKey = std::pair<std::string, std::string>;  // tag, link as written

struct SentMarks {
  bool read = false;
  bool changed = false;
  std::map<MarkKey, int> numbers;
};
SentMarks marks;

std::optional<int> decimal(std::string_view text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

void readLine(std::string_view line) {
  size_t first = line.find(' ');
  size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
  if (second == std::string_view::npos) return;
  std::string tag(line.substr(0, first));
  std::string_view linkText = line.substr(first + 1, second - first - 1);
  std::optional<FidoAddress> link = readAddress(linkText);
  std::optional<int> number = decimal(line.substr(second + 1));
  if (tag.empty() || !link || !number) return;
  marks.numbers[{tag, addressText(*link)}] = *number;
}

void readMarks() {
  if (marks.read) return;
  readMarkLines(kExportedEchomailName, readLine);
  marks.read = true;
}

}  // namespace

int lastSentTo(std::string_view tag, const FidoAddress& link) {
  readMarks();
  auto found = marks.numbers.find({std::string(tag), addressText(link)});
  return found == marks.numbers.end() ? -1 : found->second;
}

void noteSentTo(std::string_view tag, const FidoAddress& link, int number) {
  readMarks();
  auto [place, added] = marks.numbers.try_emplace({std::string(tag), addressText(link)}, number);
  if (!added && place->second >= number) return;
  place->second = number;
  marks.changed = true;
}

void saveSentMarks() {
  if (!marks.changed) return;
  std::string bytes;
  for (const auto& [key, number] : marks.numbers)
    bytes += key.first + " " + key.second + " " + std::to_string(number) + "\r\n";
  writeMarkLines(kExportedEchomailName, bytes);
  marks.changed = false;
}

void forgetSentMarks() { marks = SentMarks{}; }
