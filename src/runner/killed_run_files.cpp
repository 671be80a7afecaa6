#include "runner/killed_run_files.h"

#include <string>
#include <vector>

#include "board/board_lock.h"
#include "common/failure.h"
#include "common/file_system.h"
#include "outbound/busy_flags.h"

namespace {

// A file that cannot be removed now is left on the list for the next run.
void removeLeftFile(const std::string& path) {
  try {
    if (fileSystem().isRegularFile(path)) fileSystem().remove(path);
  } catch (const Failure&) {
    // Still there: kept on the list below.
  }
}

}  // namespace

void clearAwayNotedRunFiles() {
  try {
    std::vector<std::string> survivors;
    std::vector<std::string> listed = notedRunFiles();
    if (onlySettledRunFiles(listed.size())) {
      clearNotedRunFiles();
      return;
    }
    for (const std::string& path : listed) {
      if (holdsNodeFlag(path)) continue;
      bool flag = isBusyFlagPath(path);
      if (flag) removeNotedFlagIfStale(path);
      else removeLeftFile(path);
      // A flag that stays is kept on the list only while it is Tarsier's:
      // one that a mailer holds at a listed name (a node that was busy) is
      // not this board's to clear away.
      if (fileSystem().isRegularFile(path) && (!flag || isTarsierFlag(path))) survivors.push_back(path);
    }
    clearNotedRunFiles();
    for (const std::string& path : survivors) noteRunFile(path);
  } catch (const Failure&) {
    // Tried again by the next run.
  }
}
