// The lines an echomail carries besides its text.
#include "echo/echomail_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/checks.h"

namespace {

TEST(EchomailLines, AreaOriginAndPath) {
  EXPECT_EQ(areaLine("TARSIER.CHAT"), "AREA:TARSIER.CHAT\r");
  EXPECT_EQ(originLine("A board", {1, 234, 5, 0}), " * Origin: A board (1:234/5)\r");
  EXPECT_EQ(originLine("A board", {1, 234, 5, 7}), " * Origin: A board (1:234/5.7)\r");
  EXPECT_EQ(pathLine({1, 234, 5, 0}), "\x01PATH: 234/5\r");
}

TEST(EchomailLines, SeenByIsSortedTwoDimensionalEachNodeOnce) {
  const struct {
    std::vector<FidoAddress> nodes;
    std::string lines;
  } kCases[] = {
      {{{1, 234, 5, 0}}, "SEEN-BY: 234/5\r"},
      {{{1, 234, 20, 0}, {1, 234, 5, 0}, {1, 234, 10, 0}}, "SEEN-BY: 234/5 10 20\r"},
      {{{1, 300, 1, 0}, {1, 234, 5, 0}, {1, 99, 7, 0}, {1, 234, 1, 0}}, "SEEN-BY: 99/7 234/1 5 300/1\r"},
      // A node given twice, or in two zones, is one node of SEEN-BY.
      {{{1, 234, 5, 0}, {2, 234, 5, 0}, {1, 234, 5, 0}}, "SEEN-BY: 234/5\r"},
      {{}, ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(seenByLines(c.nodes), c.lines);
}

// A line is cut before it would reach 80 characters; the next starts with
// its net again.
TEST(EchomailLines, SeenByLinesStayUnder80Characters) {
  std::vector<FidoAddress> nodes;
  for (uint16_t node = 10000; node < 10040; ++node) nodes.push_back({1, 234, node, 0});
  nodes.push_back({1, 60000, 1, 0});
  std::vector<std::string> lines = linesOf(seenByLines(nodes));
  ASSERT_GE(lines.size(), 3u);
  std::string nodesSeen;
  for (const std::string& line : lines) {
    EXPECT_LT(line.size(), 80u) << line;
    if (&line != &lines.back()) {
      EXPECT_GT(line.size() + std::string(" 10000").size(), 79u) << "filled before it is cut: " << line;
    }
    ASSERT_EQ(line.rfind("SEEN-BY: ", 0), 0u) << line;
    EXPECT_NE(line.find('/'), std::string::npos) << "each line names its net: " << line;
    nodesSeen += line.substr(8);
  }
  EXPECT_EQ(lines[0].rfind("SEEN-BY: 234/10000 10001 ", 0), 0u);
  EXPECT_EQ(lines.back().substr(lines.back().size() - 8), " 60000/1");
  for (uint16_t node = 10000; node < 10040; ++node)
    EXPECT_NE(nodesSeen.find(std::to_string(node)), std::string::npos) << node;
}

}  // namespace
