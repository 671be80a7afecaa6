#include "support/board.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "common/file_system.h"
#include "common/program_state.h"
#include "console/activity_log.h"
#include "console/console.h"
#include "support/tools.h"
#include "support/whole_file.h"

namespace fs = std::filesystem;

namespace {

// A directory of a new random name in the temporary directory, made by
// this call alone (a name another process took is passed over).
std::string newTemporaryDirectory() {
  static std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "tarsier-test-%012llx",
                  static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
    fs::path candidate = fs::temp_directory_path() / name;
    std::error_code error;
    if (fs::create_directory(candidate, error)) return candidate.string();
  }
  throw std::runtime_error("no new temporary directory");
}

}  // namespace

std::string nativePath(std::string path) {
#ifdef _WIN32
  std::replace(path.begin(), path.end(), '/', '\\');
#endif
  return path;
}

ScratchBoard::ScratchBoard() {
  previous_ = fs::current_path().string();
  path_ = newTemporaryDirectory();
  fs::current_path(path_);
}

ScratchBoard::~ScratchBoard() {
  std::error_code ignored;
  fs::current_path(previous_, ignored);
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

void ScratchBoard::writeFile(const std::string& name, const std::string& bytes) const {
  std::ofstream out(path_ + "/" + name, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string ScratchBoard::readFile(const std::string& name) const {
  return readWholeFile(path_ + "/" + name);
}

bool ScratchBoard::exists(const std::string& name) const { return fs::exists(path_ + "/" + name); }

void ScratchBoard::makeDirectory(const std::string& name) const { fs::create_directories(path_ + "/" + name); }

void ScratchBoard::writeConfig(const std::vector<std::string>& lines) const {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  writeFile("TARSIER.CFG", text);
}

void ScratchBoard::writeStandardConfig(const std::vector<std::string>& extraLines) const {
  std::vector<std::string> lines = {"SYSOP Jane Sysop", "MSGBASE MAINM.DEF", "EXPLETIVE Drat!",
                                    "ADDRESS 1:234/5",  "FLAVOR OUT",        "OUTBOUND OUT"};
  lines.insert(lines.begin(), extraLines.begin(), extraLines.end());
  writeConfig(lines);
  makeDirectory("OUT");
}

namespace {

std::string padded(const std::string& text, size_t width) {
  std::string out = text.substr(0, std::min(text.size(), width));
  out.resize(width, ' ');
  return out;
}

}  // namespace

std::string MessageBaseBuilder::textRecords(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + '\xE3';
  size_t records = (text.size() + 127) / 128;
  text.resize(records * 128, ' ');
  return text;
}

std::string MessageBaseBuilder::headerRecord(const BoardMessage& m, int recordCount) {
  // Columns as the board writes them (counted from 1).
  std::string record;
  record += padded(m.status, 1);                     // 1
  record += padded(m.number, 4);                     // 2-5
  record += padded(m.fromName, 31);                  // 6-36
  record += padded(m.toName, 22);                    // 37-58
  record += padded(m.time, 8);                       // 59-66
  record += ' ';                                     // 67
  record += padded(m.date, 8);                       // 68-75
  record += padded(m.subject, 25);                   // 76-100
  record += padded(m.password, 15);                  // 101-115
  record += m.activeFlag;                            // 116
  record += m.countText.empty() ? padded(std::to_string(recordCount), 4) : padded(m.countText, 4);  // 117-120
  record += "  ";                                    // 121-122
  record += "      ";                                // 123-128
  return record;
}

BoardMessage netmail(const std::string& status, const std::string& fromName, const std::string& toName,
                     const std::string& destination, const std::string& date, const std::string& time,
                     const std::vector<std::string>& lines) {
  BoardMessage m;
  m.status = status;
  m.fromName = fromName;
  m.toName = toName;
  m.subject = destination;
  m.date = date;
  m.time = time;
  m.lines = lines;
  return m;
}

MessageBaseBuilder& MessageBaseBuilder::add(const BoardMessage& message) {
  messages_.push_back(message);
  return *this;
}

MessageBaseBuilder& MessageBaseBuilder::lastRecord(int record) {
  lastRecord_ = record;
  return *this;
}

MessageBaseBuilder& MessageBaseBuilder::nodes(int count) {
  nodeRecords_ = count;
  nodeCount_ = (count < 10 ? " " : "") + std::to_string(count);
  return *this;
}

MessageBaseBuilder& MessageBaseBuilder::nodeCount(const std::string& twoCharacters) {
  nodeCount_ = twoCharacters;
  return *this;
}

MessageBaseBuilder& MessageBaseBuilder::firstMessageRecordText(const std::string& sixCharacters) {
  firstText_ = sixCharacters;
  return *this;
}

MessageBaseBuilder& MessageBaseBuilder::messageEndRecordText(const std::string& sevenCharacters) {
  endText_ = sevenCharacters;
  return *this;
}

std::string MessageBaseBuilder::bytes() const {
  std::string body;
  int number = 1;
  for (const BoardMessage& m : messages_) {
    BoardMessage numbered = m;
    if (numbered.number.empty()) numbered.number = std::to_string(number);
    ++number;
    std::string text = textRecords(m.lines);
    int count = m.recordCountOverride >= 0 ? m.recordCountOverride : 1 + static_cast<int>(text.size() / 128);
    body += headerRecord(numbered, count) + text;
  }
  int firstMessage = 2 + nodeRecords_;  // after the checkpoint and the node records
  int nextAvailable = firstMessage + static_cast<int>(body.size() / 128);
  std::string checkpoint(128, '\0');
  checkpoint.replace(0, 8, padded(" " + std::to_string(number - 1), 8));
  checkpoint.replace(67, 7, firstText_.empty() ? padded(" " + std::to_string(firstMessage), 7) : padded(firstText_, 7));
  checkpoint.replace(74, 7, padded(" " + std::to_string(nextAvailable), 7));
  checkpoint.replace(81, 7, endText_.empty() ? padded(" " + std::to_string(lastRecord_), 7) : padded(endText_, 7));
  checkpoint.replace(88, 7, padded(" 99", 7));
  checkpoint.replace(126, 2, padded(nodeCount_, 2));
  std::string nodeRecords(static_cast<size_t>(nodeRecords_) * 128, ' ');
  std::string file = checkpoint + nodeRecords + body;
  if (static_cast<int>(file.size() / 128) < lastRecord_) file.resize(static_cast<size_t>(lastRecord_) * 128, ' ');
  return file;
}

void MessageBaseBuilder::writeTo(const std::string& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes();
}

std::string recordOf(const std::string& file, int record) {
  return file.substr(static_cast<size_t>(record - 1) * 128, 128);
}

int runBinary(const std::vector<std::string>& arguments, std::string* out) {
  std::vector<std::string> command = {TARSIER_BINARY};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return runTool(command, out);
}

std::vector<std::string> crlfLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(bytes.substr(start));
      break;
    }
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}
