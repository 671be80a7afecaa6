// The names a bundle's packets get in the inbound: the scratch file each is
// taken out into, and the names it is kept and shown under.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A fresh name for the scratch file a bundle's packet is taken out into,
// beside the bundle: <bundle>.<16 random hex digits>.tarsier-toss. No one
// can put a file or a link there beforehand, and the file is created
// exclusively (OpenMode::kCreateNew), never through a link.
std::string bundleScratchPath(const std::string& bundlePath);

// True for the name of a scratch file, which a run that was stopped may
// have left: the next run removes it.
bool isScratchName(std::string_view name);

// A name from inside an archive made safe as a file name in the inbound:
// its last path part, every byte but letters, digits, "." "_" "-" turned
// into "_", at most 64 characters (a longer one keeps its first 55 and,
// after a "~", its last 8); "packet.pkt" when nothing is left.
std::string safeEntryName(std::string_view entryName);

// A name from inside an archive as the log and the console show it: its
// first kMostShownEntryName bytes, control bytes in caret form.
inline constexpr size_t kMostShownEntryName = 80;
std::string shownEntryName(std::string_view entryName);
