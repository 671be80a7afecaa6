// A scratch board with the sample message base and a letter, for the tests
// of msgform, and msgform run in the test's process.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/file_system.h"
#include "console/console.h"
#include "msgform/letter_posting.h"
#include "support/board.h"

inline constexpr const char* kBase = "MAINM.DEF";
inline constexpr const char* kLetter = "LETTER.TXT";
inline const PostingTime kPostedAt{"12:34:56", "05-07-93"};

// The sample board's checkpoint: highest message 1, next available record
// 12, last record 64; its welcome message fills records 3-11.
inline constexpr int kSampleNextRecord = 12;

inline std::string fit(const std::string& text, size_t width) {
  std::string out = text.substr(0, width);
  out.resize(width, ' ');
  return out;
}

// A checkpoint field replaced, the rest of the record as it was.
inline std::string withField(std::string record, size_t offset, const std::string& text) {
  record.replace(offset, text.size(), text);
  return record;
}

class MsgformTest : public ::testing::Test {
 protected:
  MsgformTest() {
    console.reset();
    original = sampleMessageBase();
    board.writeFile(kBase, original);
    board.writeFile(kLetter, "John Caller\r\n1:234/6\r\nHello there.\r\nSecond line.\r\n");
  }
  ~MsgformTest() override { setFileSystem(nullptr); }

  std::string base() const { return board.readFile(kBase); }

  // The program run in this process; the status, standard error in errors.
  int run(const std::vector<std::string>& arguments) {
    std::ostringstream out, err;
    int status = runMsgform(arguments, out, err);
    errors = err.str();
    return status;
  }

  ScratchBoard board;
  std::string original;
  std::string errors;
};
