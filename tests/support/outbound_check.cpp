#include "support/outbound_check.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pktformat/packet_reader.h"
#include "support/whole_file.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTagPrefix = "Tag ";

// NNNNnnnn.FLV: the net and node in hex and a three-letter flavour.
bool hasPacketName(const std::string& name) {
  if (name.size() != 12 || name[8] != '.') return false;
  for (size_t i = 0; i < 8; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
  for (size_t i = 9; i < 12; ++i)
    if (!std::isalpha(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

// NNNNnnnn.bsy in any case: a node's busy flag, no packet.
bool hasFlagName(const std::string& name) {
  if (!hasPacketName(name)) return false;
  std::string extension = name.substr(9);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == "bsy";
}

// The outbound and its zone directories, as paths relative to the current directory.
std::vector<std::string> outboundDirectories(const std::string& outbound) {
  std::vector<std::string> directories;
  if (fs::is_directory(outbound)) directories.push_back(outbound);
  fs::path parent = fs::path(outbound).parent_path();
  std::string prefix = fs::path(outbound).filename().string() + ".";
  for (const auto& entry : fs::directory_iterator(parent.empty() ? fs::path(".") : parent)) {
    std::string name = entry.path().filename().string();
    if (entry.is_directory() && name.rfind(prefix, 0) == 0) directories.push_back((parent / name).string());
  }
  std::sort(directories.begin(), directories.end());
  return directories;
}

std::vector<std::string> filesIn(const std::string& directory) {
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(directory)) files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

std::string tagLine(const std::string& tag) { return std::string(kTagPrefix) + tag; }

OutboundFindings readOutbound(const std::string& outbound) {
  OutboundFindings findings;
  for (const std::string& directory : outboundDirectories(outbound)) {
    for (const std::string& name : filesIn(directory)) {
      std::string path = directory + "/" + name;
      if (hasFlagName(name) && fs::is_regular_file(path)) {
        findings.flags.push_back(path);
        continue;
      }
      if (!hasPacketName(name) || !fs::is_regular_file(path)) {
        findings.strays.push_back(path);
        continue;
      }
      ++findings.packets;
      PacketView view = readPacketFile(path);
      std::string bytes = readWholeFile(path);
      bool zeroEnd = bytes.size() >= 3 && bytes.compare(bytes.size() - 3, 3, std::string(3, '\0')) == 0;
      if (!view.valid || !zeroEnd) {
        findings.damaged.push_back(path + ": " + (view.valid ? "does not end with three zero bytes" : view.damage));
        continue;
      }
      for (const MessageView& message : view.messages)
        for (const std::string& line : message.textLines)
          if (line.rfind(kTagPrefix, 0) == 0) ++findings.tags[line.substr(kTagPrefix.size())];
    }
  }
  return findings;
}

std::map<std::string, std::string> outboundSnapshot(const std::string& outbound) {
  std::map<std::string, std::string> files;
  for (const std::string& directory : outboundDirectories(outbound))
    for (const std::string& name : filesIn(directory)) files[directory + "/" + name] = readWholeFile(directory + "/" + name);
  return files;
}

std::vector<std::string> tagsOutside(const OutboundFindings& findings, const std::vector<std::string>& tags,
                                     int atLeast, int atMost) {
  std::vector<std::string> outside;
  for (const std::string& tag : tags) {
    auto found = findings.tags.find(tag);
    int count = found == findings.tags.end() ? 0 : found->second;
    if (count < atLeast || count > atMost) outside.push_back(tag + " x" + std::to_string(count));
  }
  return outside;
}
