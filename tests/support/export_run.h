// Whole runs of tarsier in this process, for the tests of the exporter.
#pragma once

#include <string>
#include <vector>

#include "console/console.h"

class FileSystem;

// Runs tarsier in the current directory, in this process: program state
// reset, pauses instant (and counted), the log's clock fixed. Returns the
// exit status. A file system given (one that fails on demand) is in place
// for the run; the real one is in place afterwards.
int runInProcess(const std::vector<std::string>& arguments = {}, FileSystem* fileSystem = nullptr);
extern int pausesTaken;

// The screen as it stood at each pause of the last runInProcess (the report
// before the abnormal end's pause, the last screen before the farewell).
struct PauseSnapshot {
  int seconds;
  Console screen;
};
extern std::vector<PauseSnapshot> pauseSnapshots;
