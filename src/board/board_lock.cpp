// The board lock, an exclusive lock on TARSIER.LCK through the file system
// abstraction.
#include "board/board_lock.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "common/child_process.h"
#include "common/error_number.h"
#include "common/failure.h"
#include "common/file_system.h"

namespace {

// The open lock file while the lock is held.
std::unique_ptr<File> lockFile;
// The paths the run has put on the list since it was last emptied, and
// how many of those files it has disposed of itself.
size_t listedByRun = 0;
size_t settledByRun = 0;

File& heldLockFile() {
  if (!lockFile) fail(ErrorNumber::kBadFileNumber, std::string(kBoardLockName) + ": the board lock is not held");
  return *lockFile;
}

}  // namespace

bool takeBoardLock() {
  if (lockFile) return true;
  std::unique_ptr<File> file = fileSystem().open(std::string(kBoardLockName), OpenMode::kLockCreate);
  if (!file->tryLockExclusive()) {
    file->close();
    return false;
  }
  lockFile = std::move(file);
  setInheritedVariable(std::string(kLockHolderVariable), std::to_string(currentProcessId()));
  return true;
}

bool boardLockHeld() { return lockFile != nullptr; }

BoardLockHold takeBoardLockOrHandOver() {
  if (takeBoardLock()) return BoardLockHold::kTaken;
  const char* holder = std::getenv(std::string(kLockHolderVariable).c_str());
  int64_t parent = parentProcessId();
  if (holder && parent > 0 && std::string(holder) == std::to_string(parent)) return BoardLockHold::kHandedOver;
  return BoardLockHold::kBusy;
}

void releaseBoardLock() {
  listedByRun = settledByRun = 0;
  std::unique_ptr<File> file = std::move(lockFile);
  if (!file) return;
  setInheritedVariable(std::string(kLockHolderVariable), "");
  try {
    file->close();
  } catch (const Failure&) {
    // The lock goes with the descriptor whatever close reports.
  }
}

void noteRunFile(const std::string& path) {
  heldLockFile().append(runFileLine(path));
  ++listedByRun;
}

std::vector<std::string> notedRunFiles() {
  File& file = heldLockFile();
  return runFilesOf(file.readAt(0, static_cast<size_t>(file.size())));
}

void clearNotedRunFiles() {
  heldLockFile().truncate(0);
  listedByRun = settledByRun = 0;
}

void settleRunFile() { ++settledByRun; }

bool onlySettledRunFiles(size_t listed) { return listed == listedByRun && settledByRun == listedByRun; }
