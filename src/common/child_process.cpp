// Child processes through posix_spawnp and waitpid. The Windows build has
// its own (child_process_windows.cpp).
#include "common/child_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/error_number.h"
#include "common/failure.h"

extern char** environ;

namespace {

// Errors that say the program itself cannot be run, as a shell would report
// "not found" and return normally.
bool notRunnable(int error) {
  switch (error) {
    case ENOENT:
    case EACCES:
    case ENOEXEC:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
    case ETXTBSY: return true;
    default: return false;
  }
}

}  // namespace

ChildEnd runChildProgram(const std::vector<std::string>& arguments) {
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv;
  // The pointers in argv lead into copies, which therefore must stay unchanged until the child has
  // started.
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);

  std::string program = arguments.empty() ? std::string() : arguments[0];
  pid_t child = 0;
  // posix_spawnp returns its error number instead of setting errno, so the checks below read
  // error.
  int error = ::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
  if (error == ENOMEM) fail(ErrorNumber::kOutOfMemory, "start " + program + ": " + std::strerror(error));
  if (notRunnable(error)) return {ChildEnd::How::kNotRunnable, error};
  if (error != 0) fail(ErrorNumber::kIllegalFunctionCall, "start " + program + ": " + std::strerror(error));

  int status = 0;
  // A signal handler that returns can interrupt the wait with EINTR; giving up then would leave
  // the child running and unreaped.
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) fail(ErrorNumber::kIllegalFunctionCall, "wait for " + program + ": " + std::strerror(errno));
  }
  if (WIFEXITED(status)) return {ChildEnd::How::kExited, WEXITSTATUS(status)};
  // Without WUNTRACED waitpid reports only children that have ended, so one that did not exit was
  // killed by a signal.
  return {ChildEnd::How::kSignalled, WTERMSIG(status)};
}

int64_t currentProcessId() { return ::getpid(); }

int64_t parentProcessId() { return ::getppid(); }

void setInheritedVariable(const std::string& name, const std::string& value) {
  if (value.empty()) ::unsetenv(name.c_str());
  else ::setenv(name.c_str(), value.c_str(), 1);
}

bool processIsRunning(int64_t pid) {
  // Zero and negative ids make kill address process groups, and the upper bound keeps the cast to
  // pid_t from changing the number.
  if (pid <= 0 || pid > 0x3FFFFFFF) return false;
  // Signal 0 delivers nothing and only checks that the process exists; EPERM means it exists but
  // belongs to another user.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}
