// The names a bundle's packets get in the inbound, for both builds.
#include "toss/bundle_names.h"

#include <random>

#include "common/text.h"

namespace {

constexpr std::string_view kScratchSuffix = ".tarsier-toss";
constexpr size_t kMostEntryNameLength = 64;
constexpr size_t kKeptNameEnd = 8;  // of a long name: its end, the extension in it

// 64 bits the next run cannot guess, as 16 hexadecimal digits.
std::string unguessableHex() {
  static std::random_device source;
  uint64_t bits = (static_cast<uint64_t>(source()) << 32) ^ source();
  constexpr char kDigits[] = "0123456789abcdef";
  std::string hex(16, '0');
  for (char& digit : hex) {
    digit = kDigits[bits & 0xF];
    bits >>= 4;
  }
  return hex;
}

}  // namespace

std::string bundleScratchPath(const std::string& bundlePath) {
  return bundlePath + "." + unguessableHex() + std::string(kScratchSuffix);
}

bool isScratchName(std::string_view name) {
  return name.size() > kScratchSuffix.size() && name.substr(name.size() - kScratchSuffix.size()) == kScratchSuffix;
}

std::string safeEntryName(std::string_view entryName) {
  size_t slash = entryName.find_last_of("/\\");
  std::string name(slash == std::string_view::npos ? entryName : entryName.substr(slash + 1));
  for (char& c : name) {
    bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                c == '-';
    if (!safe) c = '_';
  }
  if (name.size() > kMostEntryNameLength)
    name = name.substr(0, kMostEntryNameLength - kKeptNameEnd - 1) + "~" + name.substr(name.size() - kKeptNameEnd);
  if (name.empty() || name == "." || name == "..") name = "packet.pkt";
  return name;
}

std::string shownEntryName(std::string_view entryName) {
  return caretControlBytes(entryName.substr(0, kMostShownEntryName));
}
