#include "echo/forwarded_marks.h"

#include <map>
#include <optional>
#include <string>

#include "echo/marks_file.h"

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

void readMarks() {
  if (marks.read) return;
  readMarkLines(kForwardedMarksName, readLine);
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
  writeMarkLines(kForwardedMarksName, bytes);
  marks.changed = false;
}

void forgetForwardedMarks() { marks = ForwardedMarks{}; }
