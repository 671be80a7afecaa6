// Fuzzes the reading of TARSIER.CFG: the input is the file's content, read
// by loadSettings (every keyword in its order) and by readConfigValue for
// each keyword on its own. The file lives in memory, so only the reader is
// exercised. Whatever the file holds, a value is at most 25 characters
// (the paths MSGBASE and OUTBOUND whole) without a ";" and without trailing
// blanks or tabs, the first matching line decides the same way every time,
// and the only failures are a line refused (error 5: no keyword of the
// file, a numbered line past its list's end) and an overflow of ELVISMODE
// or INTL (error 6).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/error_number.h"
#include "common/failure.h"
#include "common/file_system.h"
#include "common/program_state.h"
#include "config/configuration.h"
#include "fuzz_support.h"

namespace {

// Serves reads from its own copy of the bytes and refuses whatever would change them, so a reader
// that tried to write would surface as a kBadFileMode failure.
class MemoryFile : public File {
 public:
  explicit MemoryFile(std::string bytes) : bytes_(std::move(bytes)) {}
  std::string readAt(int64_t offset, size_t size) override {
    // An offset at or past the end reads as empty, and the negative test must come before the
    // cast, which would turn -1 into a huge size. A read across the end comes back short: from 10
    // bytes, offset 8 and size 4 give 2 bytes.
    if (offset < 0 || static_cast<size_t>(offset) >= bytes_.size()) return "";
    return bytes_.substr(static_cast<size_t>(offset), size);
  }
  void writeAt(int64_t, std::string_view) override { fail(ErrorNumber::kBadFileMode, "read-only"); }
  void append(std::string_view) override { fail(ErrorNumber::kBadFileMode, "read-only"); }
  int64_t modifiedAt() override { return 0; }
  bool tryLockExclusive() override { return true; }
  int64_t size() override { return static_cast<int64_t>(bytes_.size()); }
  void truncate(int64_t) override { fail(ErrorNumber::kBadFileMode, "read-only"); }
  FileIdentity identity() override { return {}; }
  void sync() override {}
  void close() override {}

 private:
  std::string bytes_;
};

// Holds TARSIER.CFG only.
class MemoryFileSystem : public FileSystem {
 public:
  explicit MemoryFileSystem(std::string config) : config_(std::move(config)) {}
  std::unique_ptr<File> open(const std::string& path, OpenMode mode) override {
    // Any other path or mode fails with kFileNotFound. The target accepts only an overflow from
    // loadSettings, so an attempt to open something else stops the fuzzer.
    if (path != kConfigurationFileName || mode != OpenMode::kReadOnly) fail(ErrorNumber::kFileNotFound, path);
    // Each open hands out a file with its own copy, which the caller owns, so closing or
    // destroying it leaves config_ intact.
    return std::make_unique<MemoryFile>(config_);
  }
  bool isRegularFile(const std::string& path) override { return path == kConfigurationFileName; }
  bool isDirectory(const std::string&) override { return false; }
  std::optional<FileIdentity> identityOf(const std::string&) override { return std::nullopt; }
  std::vector<std::string> listDirectory(const std::string& path) override { fail(ErrorNumber::kPathNotFound, path); }
  void remove(const std::string& path) override { fail(ErrorNumber::kPathFileAccessError, path); }
  void rename(const std::string&, const std::string& to) override { fail(ErrorNumber::kPathFileAccessError, to); }
  void syncDirectory(const std::string&) override {}

 private:
  std::string config_;
};


void checkValue(const std::string& value) {
  FUZZ_CHECK(value.size() <= 25, "a value is at most 25 characters");
  FUZZ_CHECK(value.find(';') == std::string::npos, "a value holds no ';'");
  FUZZ_CHECK(value.empty() || (value.back() != ' ' && value.back() != '\t'), "a value has no trailing blanks or tabs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string content(reinterpret_cast<const char*>(data), size);
  MemoryFileSystem memory(content);
  freshRun();
  setFileSystem(&memory);

  bool overflowed = false;
  try {
    loadSettings();
  } catch (const Failure& failure) {
    FUZZ_CHECK(failure.errorNumber == ErrorNumber::kOverflow || failure.errorNumber == ErrorNumber::kIllegalFunctionCall,
               "loadSettings fails only on a line refused or a numeric overflow");
    overflowed = true;
  }
  FUZZ_CHECK(overflowed || !fileSlots.config, "the configuration file is closed after reading");
  Settings loaded = settings;

  fileSlots.config = std::make_unique<MemoryFile>(content);
  std::vector<std::string> values;
  for (const ConfigurationKeyword& keyword : kConfigurationKeywords) {
    std::string value = readConfigValue(keyword.name);
    checkValue(value);
    FUZZ_CHECK(value == readConfigValue(keyword.name), "a lookup is repeatable");
    values.push_back(value);
  }
  if (!overflowed) {
    std::string msgBase = findSetting("MSGBASE", std::string::npos).value;
    std::string outbound = findSetting("OUTBOUND", std::string::npos).value;
    while (outbound.size() > 1 && outbound.back() == '/') outbound.pop_back();
    FUZZ_CHECK(loaded.sysop == values[0] && loaded.msgBase == msgBase && loaded.expletive == values[3] &&
                   loaded.address == values[4] && loaded.flavor == values[5] && loaded.outbound == outbound,
               "loadSettings stores each keyword's value");
    for (size_t i = 0; i < loaded.aka.size(); ++i) FUZZ_CHECK(loaded.aka[i] == values[7 + i], "AKAs in order");
  }
  for (const NumberedConfigurationKeyword& list : kNumberedConfigurationKeywords) {
    std::vector<std::string> entries = readNumberedConfigList(list.name, list.most);
    FUZZ_CHECK(entries.size() <= static_cast<size_t>(list.most), "a list has at most its most entries");
    for (const std::string& entry : entries) {
      FUZZ_CHECK(!entry.empty(), "an empty value ends a list");
      FUZZ_CHECK(entry.find(';') == std::string::npos, "a list value holds no ';'");
      FUZZ_CHECK(entry.back() != ' ' && entry.back() != '\t', "a list value has no trailing blanks or tabs");
    }
    if (!overflowed) FUZZ_CHECK(loaded.*list.values == entries, "loadSettings stores each list");
    // The list read in one pass is what the lookup of each number finds.
    for (size_t i = 0; i <= entries.size() && i < static_cast<size_t>(list.most); ++i) {
      std::string looked = findNumberedSetting(std::string(list.name) + std::to_string(i + 1)).value;
      FUZZ_CHECK(i < entries.size() ? looked == entries[i] : looked.empty(), "a list is its numbers' lookups");
    }
  }
  fileSlots = {};
  setFileSystem(nullptr);
  return 0;
}
