// Looking up a name in the outbound.
//
// Names on the board's own file system are case-insensitive, and mailers on
// Linux write zone directories and packets in lower case, so the zone
// directory and the packet file are looked up case-insensitively in their
// parent directory: an exact match wins, then an entry that differs only in
// case; a new packet is created under the name as built.
#include "packet/outbound_lookup.h"

#include <utility>

#include "common/file_system.h"
#include "common/text.h"

std::map<std::string, DirectoryIndex> directoryIndexes;

namespace {

// The directory's names by their upper-case form. A directory is listed
// once per run: a run that creates many new packets would otherwise read
// the whole outbound once per packet. An entry that another program adds in
// another case while the run goes on is not seen (the packet is created
// under the name as built); one that it removes fails the existence test
// that every candidate must still pass.
const DirectoryIndex& indexOf(const std::string& directory) {
  auto found = directoryIndexes.find(directory);
  if (found != directoryIndexes.end()) return found->second;
  DirectoryIndex index;
  for (std::string& entry : fileSystem().listDirectory(directory)) index[upperCase(entry)].push_back(std::move(entry));
  return directoryIndexes.emplace(directory, std::move(index)).first->second;
}


}  // namespace

// The path with its last component replaced by the entry of its parent
// directory that matches it in any case; the path itself when it exists as
// built, or when nothing matches. Any kind of entry matches, as on the
// board's own file system: a directory 01180001.out in the packet's place
// is met as such (75), a file OUT.02e in the zone directory's place too (76).
std::string caseInsensitivePath(const std::string& path) { return lookUpCaseInsensitively(path).path; }

FoundPath lookUpCaseInsensitively(const std::string& path) {
  auto found = [](EntryKind kind) { return kind == EntryKind::kFile || kind == EntryKind::kDirectory; };
  EntryKind kind = fileSystem().kindOf(path);
  if (found(kind)) return {path, kind};
  std::string parent = parentPath(path);
  // A directory indexed once was a directory then; only a new one is looked at.
  if (!directoryIndexes.count(parent) && !fileSystem().isDirectory(parent)) return {path, EntryKind::kNone};
  const DirectoryIndex& index = indexOf(parent);
  auto matches = index.find(upperCase(lastComponent(path)));
  if (matches == index.end()) return {path, EntryKind::kNone};
  for (const std::string& entry : matches->second) {
    std::string candidate = joinPath(parent, entry);
    if (EntryKind candidateKind = fileSystem().kindOf(candidate); found(candidateKind)) return {candidate, candidateKind};
  }
  return {path, EntryKind::kNone};
}
