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
#include "toss/bundle_names.h"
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

std::string inboundPath(std::string_view name) {
  const std::string& directory = tossState.itemDirectory.empty() ? settings.inbound : tossState.itemDirectory;
  return directory + "/" + std::string(name);
}

namespace {

// The packets and bundles of one directory, in the order of their names.
void listDirectory(const std::string& directory, bool insecure) {
  tossState.itemDirectory = directory;
  if (!fileSystem().isDirectory(directory))
    fail(ErrorNumber::kPathNotFound, "the inbound directory " + directory + " does not exist");
  std::vector<std::string> names = fileSystem().listDirectory(directory);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    // A link is never followed: what it leads to is no file of the inbound.
    EntryKind kind = fileSystem().entryKindOf(inboundPath(name));
    if (isScratchName(name) && kind != EntryKind::kDirectory) {
      fileSystem().remove(inboundPath(name));
      continue;
    }
    if (kind != EntryKind::kFile) continue;
    if (isPacketName(name)) tossState.items.push_back({name, InboundKind::kPacket, insecure});
    else if (isBundleName(name)) tossState.items.push_back({name, InboundKind::kBundle, insecure});
  }
}

}  // namespace

void listInbound() {
  tossState.items.clear();
  listDirectory(settings.inbound, false);
  const std::string& insecure = settings.insecureInbound;
  if (!insecure.empty() && insecure != settings.inbound) {
    size_t secure = tossState.items.size();
    listDirectory(insecure, true);
    size_t waiting = tossState.items.size() - secure;
    if (settings.tossInsecure != 1 && waiting > 0) {
      tossState.items.resize(secure);
      std::string line = "  " + std::to_string(waiting) + " in the insecure inbound " + insecure +
                         " left alone: TOSSINSECURE is not 1";
      activityLog.writeLine(line);
      console.writeLine(line.substr(0, kConsoleColumns - 1));
    }
  }
  tossState.itemDirectory.clear();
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
    // Any entry takes the name, a link to nothing too.
    if (fileSystem().entryKindOf(keptPath) != EntryKind::kNone) continue;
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
    EntryKind kind = fileSystem().entryKindOf(keptPath);
    if (kind == EntryKind::kNone) break;
    if (kind != EntryKind::kFile) continue;
    if (sameBytes(fromPath, keptPath)) {
      fileSystem().remove(fromPath);
      return kept;
    }
  }
  return keepInInbound(fromPath, name, suffix);
}
