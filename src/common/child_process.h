// Processes: starting an outside program and waiting for it, the one place
// where either build starts a child process (msgform in RTS mode), and
// processes by their id (the PID in a busy flag). No shell ever reads the
// arguments: each reaches the program as it is given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ChildEnd {
  enum class How {
    kNotRunnable,  // not found on PATH, not a program, or not allowed to run
    kExited,       // ended by itself; code is its exit status
    kSignalled,    // ended by a signal; code is the signal's number
  };
  How how;
  int code;
};

// Starts the program named by arguments[0], found on PATH, with the other
// arguments, and waits for it to end. A program that cannot be run is an
// outcome, not a failure; fails with 7 when memory runs out and with 5 when
// the system refuses to start or wait for the child for any other reason.
ChildEnd runChildProgram(const std::vector<std::string>& arguments);

#ifdef _WIN32
// One argument of a Windows command line as the child's C runtime splits
// it back: quoted when it holds blanks or quotes (or is empty), a quote
// escaped by a backslash, backslashes doubled where they stand before a
// quote.
std::string quotedCommandLineArgument(const std::string& argument);
#endif

// This process's id, as the system numbers its processes.
int64_t currentProcessId();

// The id of the process that started this one; 0 when it cannot be told.
int64_t parentProcessId();

// Sets a variable of this process's environment, which every child started
// from now on inherits; an empty value removes it. Never fails.
void setInheritedVariable(const std::string& name, const std::string& value);

// True when a process with this id runs on this machine (also one this
// process may not look into).
bool processIsRunning(int64_t pid);
