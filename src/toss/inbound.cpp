#include "toss/inbound.h"

#include <algorithm>
#include <array>
#include <memory>

#include "common/error_number.h"
#include "common/failure.h"
#include "common/file_system.h"
#include "common/program_state.h"
#include "config/configuration.h"
#include "common/text.h"
#include "console/activity_log.h"
#include "console/console.h"

namespace {

constexpr std::array<std::string_view, 7> kDays = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
constexpr int kMostKeptCopies = 999;
constexpr size_t kComparePiece = 64 * 1024;

// The extension after the last ".", in upper case; empty when none.
std::string extensionOf(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return "";
  return upperCase(name.substr(dot + 1));
}

// The name a file is kept under, copy 1, 2, ...
std::string keptName(const std::string& name, std::string_view suffix, int copy) {
  return name + std::string(suffix) + (copy == 1 ? "" : "." + std::to_string(copy));
}

// True when the two files hold the same bytes; read a piece at a time.
bool sameBytes(const std::string& onePath, const std::string& otherPath) {
  std::unique_ptr<File> one = fileSystem().open(onePath, OpenMode::kReadOnly);
  std::unique_ptr<File> other = fileSystem().open(otherPath, OpenMode::kReadOnly);
  bool same = one->size() == other->size();
  for (int64_t at = 0; same && at < one->size(); at += static_cast<int64_t>(kComparePiece))
    same = one->readAt(at, kComparePiece) == other->readAt(at, kComparePiece);
  one->close();
  other->close();
  return same;
}

bool isDigitOrLetter(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }

}  // namespace

bool isPacketName(std::string_view name) { return extensionOf(name) == "PKT"; }

bool isBundleName(std::string_view name) {
  std::string extension = extensionOf(name);
  return extension.size() == 3 &&
         std::find(kDays.begin(), kDays.end(), std::string_view(extension).substr(0, 2)) != kDays.end() &&
         isDigitOrLetter(extension[2]);
}

std::string inboundPath(std::string_view name) { return settings.inbound + "/" + std::string(name); }

void listInbound() {
  tossState.items.clear();
  if (!fileSystem().isDirectory(settings.inbound))
    fail(ErrorNumber::kPathNotFound, "the inbound directory " + settings.inbound + " does not exist");
  std::vector<std::string> names = fileSystem().listDirectory(settings.inbound);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (!fileSystem().isRegularFile(inboundPath(name))) continue;
    if (isPacketName(name)) tossState.items.push_back({name, InboundKind::kPacket});
    else if (isBundleName(name)) tossState.items.push_back({name, InboundKind::kBundle});
  }
}

void reportKept(const std::string& line) {
  ++tossState.kept;
  if (tossState.firstKept.empty()) {
    std::string_view shown(line);
    shown.remove_prefix(std::min(shown.find_first_not_of(' '), shown.size()));
    tossState.firstKept = std::string(shown);
  }
  activityLog.writeLine(line);
  console.writeLine(line.substr(0, kConsoleColumns - 1));
}

std::string keepInInbound(const std::string& fromPath, const std::string& name, std::string_view suffix) {
  for (int copy = 1; copy <= kMostKeptCopies; ++copy) {
    std::string kept = keptName(name, suffix, copy);
    std::string keptPath = inboundPath(kept);
    if (fileSystem().isRegularFile(keptPath) || fileSystem().isDirectory(keptPath)) continue;
    fileSystem().rename(fromPath, keptPath);
    fileSystem().syncDirectory(parentDirectoryOf(keptPath));
    return kept;
  }
  fail(ErrorNumber::kPathFileAccessError, "no free name to keep " + fromPath + " under");
}

std::string keepOnceInInbound(const std::string& fromPath, const std::string& name, std::string_view suffix) {
  for (int copy = 1; copy <= kMostKeptCopies; ++copy) {
    std::string kept = keptName(name, suffix, copy);
    std::string keptPath = inboundPath(kept);
    if (!fileSystem().isRegularFile(keptPath)) break;
    if (sameBytes(fromPath, keptPath)) {
      fileSystem().remove(fromPath);
      return kept;
    }
  }
  return keepInInbound(fromPath, name, suffix);
}
