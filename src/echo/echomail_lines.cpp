#include "echo/echomail_lines.h"

#include <algorithm>
#include <tuple>

namespace {

constexpr std::string_view kSeenBy = "SEEN-BY:";

std::string netNode(const FidoAddress& address) {
  return std::to_string(address.net) + "/" + std::to_string(address.node);
}

}  // namespace

std::string areaLine(std::string_view tag) { return "AREA:" + std::string(tag) + "\r"; }

std::string originLine(std::string_view text, const FidoAddress& board) {
  return " * Origin: " + std::string(text) + " (" + addressText(board) + ")\r";
}

std::string seenByLines(std::vector<FidoAddress> nodes) {
  auto key = [](const FidoAddress& a) { return std::make_tuple(a.net, a.node); };
  std::sort(nodes.begin(), nodes.end(), [&](const FidoAddress& a, const FidoAddress& b) { return key(a) < key(b); });
  nodes.erase(std::unique(nodes.begin(), nodes.end(), [&](const FidoAddress& a, const FidoAddress& b) {
                return key(a) == key(b);
              }), nodes.end());
  std::string lines;
  std::string line;
  uint16_t lineNet = 0;
  for (const FidoAddress& node : nodes) {
    bool sameNet = !line.empty() && node.net == lineNet;
    std::string word = " " + (sameNet ? std::to_string(node.node) : netNode(node));
    if (!line.empty() && line.size() + word.size() > kMaxSeenByLineLength) {
      lines += line + "\r";
      line.clear();
      word = " " + netNode(node);
    }
    if (line.empty()) line = kSeenBy;
    line += word;
    lineNet = node.net;
  }
  if (!line.empty()) lines += line + "\r";
  return lines;
}

std::string pathLine(const FidoAddress& board) { return "\x01PATH: " + netNode(board) + "\r"; }
