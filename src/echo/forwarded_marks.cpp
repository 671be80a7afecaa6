#include "echo/forwarded_marks.h"

#include <map>
#include <optional>
#include <string>

#include "common/file_system.h"

namespace {

struct ForwardedMarks {
  bool read = false;
  bool changed = false;
  std::map<std::string, uint64_t> places;  // by the link as written
};
ForwardedMarks marks;

std::optional<uint64_t> decimal(std::string_view text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

void readLine(std::string_view line) {
  size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return;
  std::optional<FidoAddress> link = readAddress(line.substr(0, blank));
  std::optional<uint64_t> place = decimal(line.substr(blank + 1));
  if (!link || !place) return;
  marks.places[addressText(*link)] = *place;
}

std::string freshName() { return std::string(kForwardedMarksName) + ".NEW"; }

void readMarks() {
  if (marks.read) return;
  std::string name(kForwardedMarksName);
  if (!fileSystem().isRegularFile(name) && fileSystem().isRegularFile(freshName())) name = freshName();
  if (fileSystem().isRegularFile(name)) {
    auto file = fileSystem().open(name, OpenMode::kReadOnly);
    std::string bytes = file->readAt(0, static_cast<size_t>(file->size()));
    file->close();
    size_t at = 0;
    while (at < bytes.size()) {
      size_t end = bytes.find_first_of("\r\n", at);
      if (end == std::string::npos) end = bytes.size();
      readLine(std::string_view(bytes).substr(at, end - at));
      at = bytes.find_first_not_of("\r\n", end);
      if (at == std::string::npos) break;
    }
  }
  marks.read = true;
}

}  // namespace

uint64_t forwardedTo(const FidoAddress& link) {
  readMarks();
  auto found = marks.places.find(addressText(link));
  return found == marks.places.end() ? 0 : found->second;
}

void noteForwardedTo(const FidoAddress& link, uint64_t place) {
  readMarks();
  auto [at, added] = marks.places.try_emplace(addressText(link), place);
  if (!added && at->second >= place) return;
  at->second = place;
  marks.changed = true;
}

void saveForwardedMarks() {
  if (!marks.changed) return;
  std::string bytes;
  for (const auto& [link, place] : marks.places) bytes += link + " " + std::to_string(place) + "\r\n";
  std::string name(kForwardedMarksName);
  std::string fresh = freshName();
  auto file = fileSystem().open(fresh, OpenMode::kCreateEmpty);
  file->writeAt(0, bytes);
  file->sync();
  file->close();
  // The file seam's rename never replaces a file: the old marks go first.
  if (fileSystem().isRegularFile(name)) fileSystem().remove(name);
  fileSystem().rename(fresh, name);
  fileSystem().syncDirectory(".");
  marks.changed = false;
}

void forgetForwardedMarks() { marks = ForwardedMarks{}; }
