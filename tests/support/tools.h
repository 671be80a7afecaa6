// Outside programs that some tests drive: FidoNet tossers and mailers, a
// terminal multiplexer. A test that needs one which this machine lacks is
// skipped, unless TARSIER_REQUIRE_TOOLS=1 is set (CI sets it, having
// installed them): then the missing program fails the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// The full path of the program as PATH finds it, or "" when it finds none.
std::string findTool(const std::string& name);

// True when TARSIER_REQUIRE_TOOLS is set to 1.
bool toolsRequired();

// The reason a test cannot run without the program, or "" when it is there.
// In the Windows build, whose tests run under wine, the tools are Linux
// programs that a test cannot drive: the reason says so.
std::string missingTool(const std::string& name);

// False in the Windows build: there a test that needs a tool is skipped,
// whether tools are required or not.
bool toolsReachable();

// In a test body or a fixture's SetUp: skips the test when the program is
// not on PATH, or fails it when tools are required.
#define REQUIRE_TOOL(name)                                         \
  do {                                                             \
    const std::string missing_ = missingTool(name);                \
    if (!missing_.empty()) {                                       \
      if (toolsRequired() && toolsReachable()) FAIL() << missing_; \
      GTEST_SKIP() << missing_;                                    \
    }                                                              \
  } while (0)

// Runs a program (found on PATH, never through a shell) with the given
// arguments, standard input from /dev/null (NUL on Windows), standard output
// and standard error together into output. Returns the exit status, or -1
// when the program could not be started or ended by a signal.
int runTool(const std::vector<std::string>& arguments, std::string* output = nullptr);

// What separates the directories of PATH: ";" on Windows, ":" elsewhere.
extern const char kPathListSeparator;

// Sets or removes an environment variable of this process (and so of the
// programs it starts).
void setEnvironment(const std::string& name, const std::string& value);
void unsetEnvironment(const std::string& name);

// A program started with its arguments and left running beside the test,
// standard input and output on the null device. Killed (SIGKILL, on Windows
// TerminateProcess) and waited for when the object goes, if still running.
class StartedProgram {
 public:
  explicit StartedProgram(const std::vector<std::string>& arguments);
  ~StartedProgram();
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  bool started() const { return started_; }
  // Waits for the end: the exit status, or -1 for an end by a signal (or a kill).
  int wait();
  // Ends it at once, as a power cut or SIGKILL would, and waits for it.
  void kill();

 private:
  bool started_ = false;
  bool ended_ = false;
  int status_ = -1;
  intptr_t process_ = 0;  // the process id, on Windows the process handle
};

// The id of a process that has ended, which no running process has.
int64_t endedProcessId();

// The id of a process that runs beside this one for the whole test: init
// (1) on Linux, one of the system's own processes on Windows.
int64_t otherRunningProcessId();
