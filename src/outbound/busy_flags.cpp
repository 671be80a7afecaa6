// Busy flags of the outbound: taking, holding, the stale rule, letting go,
// and letting go when the program is ended from outside (SIGINT, SIGTERM,
// SIGHUP; on Windows Ctrl-C and the other console events).
#include "outbound/busy_flags.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstring>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "board/board_lock.h"
#include "common/child_process.h"
#include "common/ending_signals.h"
#include "console/stop_request.h"
#include "common/failure.h"
#include "common/file_system.h"
#include "common/text.h"

namespace {

constexpr std::string_view kFlagOwner = "Tarsier";
constexpr size_t kFlagReadLimit = 256;

// A held flag as the signal handler sees it: the path in a buffer of its
// own and whether it was let go already. Entries are linked in before the
// flag is made and never unlinked or freed during the run, so the handler
// can walk the list at any moment.
struct HeldFlag {
  std::string path;
  volatile sig_atomic_t released = 0;
  HeldFlag* next = nullptr;
};

std::atomic<HeldFlag*> heldFlags{nullptr};
// The flags the run holds, by path, for the lookups of the run itself.
std::unordered_map<std::string, HeldFlag*> heldByPath;

// Only files are removed here: a signal handler may not go through the file
// system abstraction, which allocates and throws.
void removeHeldFlagsInSignalHandler() {
  // A first stop signal only asks the run to stop: it finishes the message
  // in hand, whose packet is written under its flag, and lets go at its end.
  if (stopWouldOnlyBeRecorded()) return;
  for (HeldFlag* flag = heldFlags.load(); flag != nullptr; flag = flag->next)
    if (!flag->released) removeFileInSignalHandler(flag->path.c_str());
}

void installHandlers() { callBeforeEndingSignals(removeHeldFlagsInSignalHandler); }

HeldFlag* findHeld(const std::string& path) {
  auto found = heldByPath.find(path);
  return found == heldByPath.end() ? nullptr : found->second;
}

std::string parentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

std::string nameOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The flag's name in upper case, as a mailer of DOS descent writes it.
std::string upperCaseTwin(const std::string& path) {
  std::string parent = parentOf(path);
  std::string name = upperCase(nameOf(path));
  return path.find('/') == std::string::npos ? name : (parent == "/" ? "/" : parent + "/") + name;
}

struct FlagContent {
  int64_t pid = 0;  // 0 when the first line holds no number
  bool ours = false;
  int64_t modifiedAt = 0;
};

FlagContent readFlag(const std::string& path) {
  std::unique_ptr<File> file = fileSystem().open(path, OpenMode::kReadOnly);
  FlagContent content;
  content.modifiedAt = file->modifiedAt();
  std::string text = file->readAt(0, kFlagReadLimit);
  file->close();
  size_t at = text.find_first_not_of(" \t");
  while (at != std::string::npos && at < text.size() && text[at] >= '0' && text[at] <= '9' &&
         content.pid < 100000000)
    content.pid = content.pid * 10 + (text[at++] - '0');
  size_t lineEnd = text.find('\n');
  if (lineEnd != std::string::npos) {
    std::string second = text.substr(lineEnd + 1);
    second = second.substr(0, second.find_first_of("\r\n"));
    content.ours = second == kFlagOwner;
  }
  return content;
}

int64_t now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Asked only of flags this run does not hold: one of its own PID that says
// Tarsier is an earlier run's in the same process (or of a PID used again).
bool isStale(const FlagContent& flag) {
  if (flag.ours && flag.pid == currentProcessId()) return true;
  if (flag.pid > 0 && processRuns(flag.pid)) return false;
  return flag.ours || now() - flag.modifiedAt >= kForeignFlagStaleSeconds;
}

// Removes the flag at path when it is stale; true when it is gone. A flag
// that vanishes meanwhile is gone too. A flag that the board lock's list
// names (noted) and that holds no PID is a run's that was killed between
// making it and writing it.
bool removeIfStale(const std::string& path, bool noted = false) {
  try {
    if (!fileSystem().isRegularFile(path)) return true;
    FlagContent flag = readFlag(path);
    if (!(noted && flag.pid == 0) && !isStale(flag)) return false;
    fileSystem().remove(path);
    return true;
  } catch (const Failure&) {
    return !fileSystem().isRegularFile(path);
  }
}

// True when the file is gone.
bool removeQuietly(const std::string& path) {
  try {
    if (fileSystem().isRegularFile(path)) fileSystem().remove(path);
    return true;
  } catch (const Failure&) {
    return false;  // left for the next run
  }
}

// Makes the flag in one step that fails when a file of its name exists
// (O_CREAT|O_EXCL, as binkd makes its own), then writes its lines. False
// when a file of the flag's name was there first. A failure with no flag
// there afterwards is thrown: either the file system refused for another
// reason, or a mailer's session came and went in between (the caller tries
// again). A flag that cannot be written is removed again.
bool createFlag(const std::string& path) {
  std::unique_ptr<File> file;
  try {
    file = fileSystem().open(path, OpenMode::kCreateNew);
  } catch (const Failure&) {
    if (fileSystem().isRegularFile(path)) return false;
    throw;
  }
  try {
    file->writeAt(0, std::to_string(currentProcessId()) + "\n" + std::string(kFlagOwner) + "\n");
    file->close();
  } catch (const Failure&) {
    file.reset();
    removeQuietly(path);
    throw;
  }
  return true;
}

// How often a flag that someone else made and removed again while this run
// was making its own is tried once more.
constexpr int kFlagAttempts = 3;

// Makes the flag, taking over (once) a stale one found in its place. False
// when a flag that is not stale has the name: the node is busy.
bool makeFlag(const std::string& path) {
  bool tookOver = false;
  for (int attempt = 1;; ++attempt) {
    try {
      if (createFlag(path)) return true;
    } catch (const Failure&) {
      if (attempt == kFlagAttempts) throw;
      continue;
    }
    if (tookOver || !removeIfStale(path)) return false;
    tookOver = true;
  }
}

}  // namespace

std::string busyFlagPath(const std::string& directory, const std::string& netNodeHex) {
  std::string name;
  for (char c : netNodeHex) name += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return directory + "/" + name + std::string(kBusyFlagExtension);
}

bool holdsNodeFlag(const std::string& flagPath) { return findHeld(flagPath) != nullptr; }

bool holdNodeFlag(const std::string& flagPath) {
  if (holdsNodeFlag(flagPath)) return true;
  // Where names ignore case the upper-case name is the flag itself.
  std::string twin = kNamesIgnoreCase ? flagPath : upperCaseTwin(flagPath);
  installHandlers();
  auto* entry = new HeldFlag{flagPath, 1, heldFlags.load()};
  heldFlags.store(entry);
  noteRunFile(flagPath);
  if (!makeFlag(flagPath)) {
    settleRunFile();  // the name is another's: nothing of the run's is there
    return false;
  }
  entry->released = 0;
  heldByPath[flagPath] = entry;
  // An upper-case flag beside it that is not stale is another mailer's,
  // made before this one or in the same moment: the node is theirs.
  if (twin != flagPath && !removeIfStale(twin)) {
    entry->released = 1;
    heldByPath.erase(flagPath);
    if (removeQuietly(flagPath)) settleRunFile();
    return false;
  }
  return true;
}

void releaseAllNodeFlags() {
  heldByPath.clear();
  HeldFlag* flag = heldFlags.exchange(nullptr);
  while (flag != nullptr) {
    if (!flag->released) {
      flag->released = 1;
      try {
        fileSystem().remove(flag->path);
        settleRunFile();
      } catch (const Failure&) {
        // The next run's stale rule takes it over.
      }
    }
    HeldFlag* next = flag->next;
    delete flag;
    flag = next;
  }
}

bool isBusyFlagPath(const std::string& path) {
  return path.size() > kBusyFlagExtension.size() &&
         path.compare(path.size() - kBusyFlagExtension.size(), kBusyFlagExtension.size(), kBusyFlagExtension) == 0;
}

bool removeNotedFlagIfStale(const std::string& path) { return removeIfStale(path, true); }

bool isTarsierFlag(const std::string& path) { return readFlag(path).ours; }

bool processRuns(int64_t pid) { return processIsRunning(pid); }
