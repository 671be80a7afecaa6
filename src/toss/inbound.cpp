#include "toss/inbound.h"

#include <algorithm>
#include <array>

#include "common/error_number.h"
#include "common/failure.h"
#include "common/program_state.h"
#include "config/configuration.h"
#include "common/text.h"

namespace {

constexpr std::array<std::string_view, 7> kDays = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
constexpr int kMostKeptCopies = 999;

// The extension after the last ".", in upper case; empty when none.
std::string extensionOf(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return "";
  return upperCase(name.substr(dot + 1));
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

std::string keepInInbound(const std::string& fromPath, const std::string& name, std::string_view suffix) {
  for (int copy = 1; copy <= kMostKeptCopies; ++copy) {
    std::string kept = name + std::string(suffix) + (copy == 1 ? "" : "." + std::to_string(copy));
    std::string keptPath = inboundPath(kept);
    if (fileSystem().isRegularFile(keptPath) || fileSystem().isDirectory(keptPath)) continue;
    fileSystem().rename(fromPath, keptPath);
    fileSystem().syncDirectory(parentDirectoryOf(keptPath));
    return kept;
  }
  fail(ErrorNumber::kPathFileAccessError, "no free name to keep " + fromPath + " under");
}
