// The names a bundle's packets get in the inbound, for both builds.
#include "toss/bundle.h"

namespace {

constexpr std::string_view kScratchSuffix = ".tarsier-toss";

}  // namespace

std::string bundleScratchPath(const std::string& bundlePath) { return bundlePath + std::string(kScratchSuffix); }

std::string safeEntryName(std::string_view entryName) {
  size_t slash = entryName.find_last_of("/\\");
  std::string name(slash == std::string_view::npos ? entryName : entryName.substr(slash + 1));
  for (char& c : name) {
    bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                c == '-';
    if (!safe) c = '_';
  }
  if (name.empty() || name == "." || name == "..") name = "packet.pkt";
  return name;
}
