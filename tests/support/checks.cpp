#include "support/checks.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

std::string shown(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out + "\"";
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t end; (end = text.find('\r', at)) != std::string::npos; at = end + 1) lines.push_back(text.substr(at, end - at));
  EXPECT_EQ(at, text.size()) << "the last line ends in CR";
  return lines;
}
