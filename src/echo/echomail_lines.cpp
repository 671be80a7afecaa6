#include "echo/echomail_lines.h"

#include <algorithm>
#include <utility>

namespace {

constexpr std::string_view kSeenBy = "SEEN-BY:";

}  // namespace

NetNode netNodeOf(const FidoAddress& address) { return {address.net, address.node}; }

std::string netNodeText(const NetNode& node) { return std::to_string(node.net) + "/" + std::to_string(node.node); }

std::string entryAfter(const NetNode& node, std::optional<uint16_t> lastNet) {
  return " " + (lastNet == node.net ? std::to_string(node.node) : netNodeText(node));
}

std::string areaLine(std::string_view tag) { return "AREA:" + std::string(tag) + "\r"; }

std::string originLine(std::string_view text, const FidoAddress& board) {
  return " * Origin: " + std::string(text) + " (" + addressText(board) + ")\r";
}

std::string seenByLines(std::vector<NetNode> nodes) {
  std::sort(nodes.begin(), nodes.end());
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  std::string lines;
  std::string line;
  std::optional<uint16_t> lineNet;
  for (const NetNode& node : nodes) {
    std::string word = entryAfter(node, lineNet);
    if (lineNet && line.size() + word.size() > kMaxSeenByLineLength) {
      lines += line + "\r";
      lineNet.reset();
      word = entryAfter(node, lineNet);
    }
    if (!lineNet) line = kSeenBy;
    line += word;
    lineNet = node.net;
  }
  if (lineNet) lines += line + "\r";
  return lines;
}

std::string seenByLines(const std::vector<FidoAddress>& nodes) {
  std::vector<NetNode> netNodes;
  netNodes.reserve(nodes.size());
  for (const FidoAddress& node : nodes) netNodes.push_back(netNodeOf(node));
  return seenByLines(std::move(netNodes));
}

std::string pathLine(const FidoAddress& board) { return "\x01PATH: " + netNodeText(netNodeOf(board)) + "\r"; }
