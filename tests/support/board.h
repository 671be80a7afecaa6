// Test fixtures: a scratch board directory, a message base laid out the way
// RBBS-PC writes it, and an in-process run of tarsier.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/console.h"
#include "support/whole_file.h"

// The real board's message base, a copy kept with the test fixtures. A
// missing copy is reported as such, not read as an empty message base.
inline std::string sampleMessageBase() {
  const std::string path = std::string(TARSIER_SAMPLES_DIR) + "/MAINM.DEF";
  std::string bytes = readWholeFile(path);
  if (bytes.empty()) throw std::runtime_error("missing test fixture " + path);
  return bytes;
}

// True where the file system tells names apart by case, as on Linux; on
// Windows OUT.02e and OUT.02E are one directory, and a file can be met under
// any case of its name.
#ifdef _WIN32
inline constexpr bool kCaseSensitiveNames = false;
#else
inline constexpr bool kCaseSensitiveNames = true;
#endif

// A path written with "/" as the platform joins it ("\" on Windows).
std::string nativePath(std::string path);

// The system's cause, as the file seam words it, for a file opened in a
// directory that is not there: Windows says "path not found", which the
// seam gives as ENOTDIR; POSIX says ENOENT.
inline std::string missingDirectoryCause() {
#ifdef _WIN32
  return std::strerror(ENOTDIR);
#else
  return std::strerror(ENOENT);
#endif
}

// A fresh temporary directory, made the current directory for the test's
// lifetime (tarsier works in the current directory) and removed afterwards.
class ScratchBoard {
 public:
  ScratchBoard();
  ~ScratchBoard();
  ScratchBoard(const ScratchBoard&) = delete;
  ScratchBoard& operator=(const ScratchBoard&) = delete;

  const std::string& path() const { return path_; }
  void writeFile(const std::string& name, const std::string& bytes) const;
  std::string readFile(const std::string& name) const;
  bool exists(const std::string& name) const;
  void makeDirectory(const std::string& name) const;
  // TARSIER.CFG from lines, each ended with CR LF.
  void writeConfig(const std::vector<std::string>& lines) const;
  // A config for a board at 1:234/5 with the message base MAINM.DEF and outbound OUT.
  void writeStandardConfig(const std::vector<std::string>& extraLines = {}) const;

 private:
  std::string path_;
  std::string previous_;
};

// One message as the board stores it. Texts are written blank-padded into
// their columns; text lines are joined with E3h and padded with blanks.
struct BoardMessage {
  std::string status = " ";
  std::string number;  // left-justified; filled in by the builder when empty
  std::string fromName = "JOHN CALLER";
  std::string toName = "JANE SYSOP";
  std::string time = "12:34:56";
  std::string date = "05-07-93";
  std::string subject = "1:234/6";
  std::string password;
  char activeFlag = '\xE1';
  std::vector<std::string> lines = {"Hello there."};
  int recordCountOverride = -1;  // the header's count as written, when >= 0
  std::string countText;         // the count's four characters as written, when set
};

// A netmail message: the subject is its destination address.
BoardMessage netmail(const std::string& status, const std::string& fromName, const std::string& toName,
                     const std::string& destination, const std::string& date, const std::string& time,
                     const std::vector<std::string>& lines);

// Builds a message base: checkpoint record, one node record, the messages,
// then blank records up to the last record.
class MessageBaseBuilder {
 public:
  MessageBaseBuilder& add(const BoardMessage& message);
  MessageBaseBuilder& lastRecord(int record);   // preallocated size (checkpoint columns 82-88)
  MessageBaseBuilder& nodeCount(const std::string& twoCharacters);
  // A board of that many nodes: the count in the checkpoint and one node
  // record each (blank), the messages after them.
  MessageBaseBuilder& nodes(int count);
  MessageBaseBuilder& firstMessageRecordText(const std::string& sixCharacters);
  MessageBaseBuilder& messageEndRecordText(const std::string& sevenCharacters);
  std::string bytes() const;
  void writeTo(const std::string& path) const;

  static std::string headerRecord(const BoardMessage& message, int recordCount);
  static std::string textRecords(const std::vector<std::string>& lines);

 private:
  std::vector<BoardMessage> messages_;
  int lastRecord_ = 64;
  std::string nodeCount_ = " 1";
  int nodeRecords_ = 1;
  std::string firstText_;
  std::string endText_;
};

// The record of a message base file, 1-based.
std::string recordOf(const std::string& file, int record);

// Runs the tarsier binary in the current directory with standard input from
// /dev/null; returns the exit status and puts its standard output and
// standard error in out.
int runBinary(const std::vector<std::string>& arguments, std::string* out = nullptr);

// The lines of a CR LF text file, without their line ends.
std::vector<std::string> crlfLines(const std::string& bytes);
