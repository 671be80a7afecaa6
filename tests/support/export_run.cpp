#include "support/export_run.h"

#include <chrono>

#include "common/file_system.h"
#include "console/activity_log.h"
#include "console/console.h"
#include "run/program_reset.h"
#include "run/run_sequence.h"

int pausesTaken = 0;
std::vector<PauseSnapshot> pauseSnapshots;

int runInProcess(const std::vector<std::string>& arguments, FileSystem* fileSystem) {
  resetProgramState();
  console.reset();
  activityLog.reset();
  setFileSystem(fileSystem);
  pausesTaken = 0;
  pauseSnapshots.clear();
  console.setPauseHandler([](int seconds) {
    ++pausesTaken;
    pauseSnapshots.push_back({seconds, console});
  });
  activityLog.setClock([] { return std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)); });
  int status = runTarsier(arguments);
  setFileSystem(nullptr);
  return status;
}
