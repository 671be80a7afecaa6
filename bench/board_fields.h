// The board's fixed-width fields as the benchmarks lay out their message
// files: text blank-padded or cut to its width, and a number behind one
// blank, as the board writes its checkpoint's numbers.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

inline std::string padded(std::string_view text, size_t width) {
  std::string out(text.substr(0, std::min(text.size(), width)));
  out.resize(width, ' ');
  return out;
}

inline std::string blankAndNumber(int number) { return std::string(" ").append(std::to_string(number)); }
