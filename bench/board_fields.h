// The board's fixed-width fields as the benchmarks lay out their message
// files: text blank-padded or cut to its width, a number behind one blank,
// as the board writes its checkpoint's numbers, and a message's header
// record.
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

// The fields of a message's header record that the benchmarks set.
struct BoardHeaderFields {
  char status = ' ';  // '*' private, ' ' public
  int number = 0;
  std::string_view fromName, toName, time, date, subject, password;
  std::string_view recordCount;  // as the field holds it
};

// A header record as the board writes it, columns counted from 1:
//   status:1 number:2-5 from:6-36 to:37-58 time:59-66 blank:67 date:68-75
//   subject:76-100 password:101-115 active:116 (E1h) records:117-120 121-128
// each text blank-padded or cut to its width.
inline std::string boardHeaderRecord(const BoardHeaderFields& fields) {
  std::string record;
  record.reserve(128);
  record += fields.status;
  record += padded(std::to_string(fields.number), 4);
  record += padded(fields.fromName, 31);
  record += padded(fields.toName, 22);
  record += padded(fields.time, 8);
  record += ' ';
  record += padded(fields.date, 8);
  record += padded(fields.subject, 25);
  record += padded(fields.password, 15);
  record += '\xE1';
  record += padded(fields.recordCount, 4);
  record += padded("", 8);
  return record;
}
