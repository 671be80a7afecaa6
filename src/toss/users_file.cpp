/*
 * Marks callers' records in the board's users file when netmail is posted for them. openUsersFile
 * has to run first: it leaves the file open in tossFiles.users and builds an index from caller
 * name to record offset, and noteMailWaiting relies on both. With no users file open,
 * noteMailWaiting does nothing.
 */
#include "toss/users_file.h"

#include <unordered_map>

#include "common/bytes.h"
#include "common/program_state.h"
#include "config/configuration.h"
#include "common/text.h"
#include "toss/toss_state.h"

namespace {

constexpr size_t kComparedLength = HeaderLayout::kToName.width;  // the board compares 22 characters

// Caller name, as compared, to the record's offset in the users file.
std::unordered_map<std::string, int64_t> callerRecords;

std::string comparedName(std::string_view name) {
  // Trimmed a second time because the fit to 22 characters can leave blanks at the end; index and
  // lookup both pass through here, so their keys agree.
  return std::string(trimTrailingBlanks(fitToWidth(upperCase(trimTrailingBlanks(name)), kComparedLength)));
}

}  // namespace

std::string usersFileFor(std::string_view path) {
  size_t nameStart = path.find_last_of("/\\");
  nameStart = nameStart == std::string_view::npos ? 0 : nameStart + 1;
  // Searched from the file name on, so a dot in a directory name does not count.
  size_t dot = path.find('.', nameStart);
  size_t stemEnd = dot == std::string_view::npos ? path.size() : dot;
  // The empty-stem test comes first, as it keeps stemEnd - 1 inside the name.
  if (stemEnd == nameStart || (path[stemEnd - 1] != 'M' && path[stemEnd - 1] != 'm')) return "";
  std::string users(path);
  users[stemEnd - 1] = path[stemEnd - 1] == 'M' ? 'U' : 'u';
  return users;
}

void openUsersFile() {
  callerRecords.clear();
  std::string path = usersFileFor(settings.msgBase);
  if (path.empty() || !fileSystem().isRegularFile(path)) return;
  tossFiles.users = fileSystem().open(path, OpenMode::kUpdateExisting);
  File& users = *tossFiles.users;
  int64_t size = users.size();
  constexpr size_t kChunkRecords = 256;
  for (int64_t offset = 0; offset < size; offset += kChunkRecords * kRecordSize) {
    std::string chunk = users.readAt(offset, kChunkRecords * kRecordSize);
    for (size_t at = 0; at + kRecordSize <= chunk.size(); at += kRecordSize) {
      std::string name = comparedName(UserLayout::kName.in(std::string_view(chunk).substr(at, kRecordSize)));
      // emplace keeps the first record when two compare equal.
      if (!name.empty()) callerRecords.emplace(name, offset + static_cast<int64_t>(at));
    }
  }
}

void noteMailWaiting(std::string_view toName) {
  if (!tossFiles.users) return;
  auto caller = callerRecords.find(comparedName(toName));
  if (caller == callerRecords.end()) return;
  File& users = *tossFiles.users;
  int64_t at = caller->second + static_cast<int64_t>(UserLayout::kBitFlags.offset);
  // Read afresh from the file, so the other 15 bits are written back as they stand now.
  std::string bytes = users.readAt(at, UserLayout::kBitFlags.width);
  if (bytes.size() < UserLayout::kBitFlags.width) return;
  uint16_t flags = getU16le(bytes, 0);
  if (flags & UserLayout::kMailWaiting) return;
  flags |= UserLayout::kMailWaiting;
  std::string updated;
  putU16le(updated, flags);
  users.writeAt(at, updated);
}
