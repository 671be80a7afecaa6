// Names in the outbound looked up as the board's own file system finds
// them: in any case, an exact match first.
#pragma once

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/file_system.h"

// The names of one directory by their upper-case form, each with the
// entries that carry it in the order the directory listed them.
using DirectoryIndex = std::unordered_map<std::string, std::vector<std::string>>;

// The directories that the case-insensitive packet lookup has listed during
// the run, by path, with the packets the run created there since; set by
// lookUpCaseInsensitively.
extern std::map<std::string, DirectoryIndex> directoryIndexes;
// The path with its last component replaced by the entry of its parent
// directory that matches it in any case (an exact match first); the path
// itself when nothing matches.
std::string caseInsensitivePath(const std::string& path);
// The same, with what was found there: a file, a directory, or (when
// nothing matches) kNone. One look at the name when it exists as built.
struct FoundPath {
  std::string path;
  EntryKind kind = EntryKind::kNone;
};
FoundPath lookUpCaseInsensitively(const std::string& path);
