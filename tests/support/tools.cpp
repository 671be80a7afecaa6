/*
 * Finds outside programs, runs them either to their end or beside the test, and supplies process
 * ids and environment changes, with separate Windows and POSIX implementations of the process
 * work. findTool does the search for missingTool and for the Windows launchers, while the POSIX
 * launchers leave it to posix_spawnp. runTool blocks until the program has ended and gathers its
 * output. StartedProgram holds a running process until wait or kill has collected its end, and its
 * destructor kills one that nobody collected.
 */
#include "support/tools.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

#include "common/child_process.h"

namespace fs = std::filesystem;

#ifdef _WIN32
const char kPathListSeparator = ';';
#else
// A const at namespace scope is normally private to its source file; the extern declaration in the
// header, included above, is what lets other files link to it.
const char kPathListSeparator = ':';
#endif

namespace {

bool isProgram(const fs::path& candidate) {
  std::error_code ignored;
  // The error_code overload makes a path that cannot be examined count as no program instead of
  // throwing.
  if (!fs::is_regular_file(candidate, ignored)) return false;
#ifdef _WIN32
  return true;
#else
  return access(candidate.c_str(), X_OK) == 0;
#endif
}

// The names a program may have on disk: on Windows with ".exe" added.
std::vector<std::string> programNames(const std::string& name) {
#ifdef _WIN32
  return {name + ".exe", name};
#else
  return {name};
#endif
}

}  // namespace

std::string findTool(const std::string& name) {
  // A name with a slash or backslash is taken as a path and tried as it stands, without a search
  // of PATH.
  if (name.find_first_of("/\\") != std::string::npos) {
    for (const std::string& candidate : programNames(name))
      if (isProgram(candidate)) return candidate;
    return "";
  }
  const char* path = std::getenv("PATH");
  // The fallback serves only an unset PATH. One that is set but empty gives a single empty entry,
  // which means the current directory.
  std::string directories = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= directories.size()) {
    size_t end = directories.find(kPathListSeparator, start);
    if (end == std::string::npos) end = directories.size();
    std::string directory = directories.substr(start, end - start);
    for (const std::string& program : programNames(name)) {
      // An empty entry stands for the current directory: "/usr/bin::/bin" tries "./name" second.
      std::string candidate = (directory.empty() ? "." : directory) + "/" + program;
      if (isProgram(candidate)) return candidate;
    }
    start = end + 1;
  }
  return "";
}

bool toolsRequired() {
  const char* value = std::getenv("TARSIER_REQUIRE_TOOLS");
  // Just the exact text "1" counts; "true" or "yes" leaves the tools optional.
  return value && std::string(value) == "1";
}

#ifdef _WIN32
bool toolsReachable() { return false; }

// The reason is never empty here, so REQUIRE_TOOL always stops the test, and toolsReachable being
// false turns that into a skip, not a failure.
std::string missingTool(const std::string& name) {
  return name + " is a Linux program, which the Windows build's tests under wine do not drive; "
                "the Linux build runs this test";
}
#else
bool toolsReachable() { return true; }

std::string missingTool(const std::string& name) {
  if (!findTool(name).empty()) return "";
  return name + " is not installed (not found on PATH)" +
         (toolsRequired() ? ", and TARSIER_REQUIRE_TOOLS=1 requires it" : "; install it to run this test");
}
#endif

#ifdef _WIN32

int runTool(const std::vector<std::string>& arguments, std::string* output) {
  if (arguments.empty()) return -1;
  std::string program = findTool(arguments[0]);
  if (program.empty()) {
    if (output) *output = arguments[0] + ": not found";
    return -1;
  }
  // CreateProcess takes one command line, not a list, so each argument is quoted to arrive whole.
  std::string commandLine = quotedCommandLineArgument(program);
  for (size_t i = 1; i < arguments.size(); ++i) commandLine += " " + quotedCommandLineArgument(arguments[i]);

  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherited, 0)) return -1;
  // The shared attributes made both pipe ends inheritable; the child should get only the write
  // end.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  HANDLE nul = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0,
                           nullptr);

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nul;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  PROCESS_INFORMATION child{};
  bool started = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                &startup, &child);
  // The parent's copy of the write end must go before the reading starts, or ReadFile would wait
  // forever for an end of output.
  CloseHandle(writeEnd);
  if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);

  std::string text;
  if (started) {
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n > 0) text.append(buffer, n);
  } else {
    text = arguments[0] + ": Windows error " + std::to_string(GetLastError());
  }
  CloseHandle(readEnd);
  if (output) *output = text;
  if (!started) return -1;

  CloseHandle(child.hThread);
  // The wait comes after the pipe is drained; a child blocked on a full pipe would never end if it
  // were waited for first.
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD status = 0;
  bool known = GetExitCodeProcess(child.hProcess, &status);
  CloseHandle(child.hProcess);
  return known ? static_cast<int>(status) : -1;
}

// When the program is not found or does not start, started_ stays false; wait then returns -1 and
// kill does nothing.
StartedProgram::StartedProgram(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return;
  std::string program = findTool(arguments[0]);
  if (program.empty()) return;
  std::string commandLine = quotedCommandLineArgument(program);
  for (size_t i = 1; i < arguments.size(); ++i) commandLine += " " + quotedCommandLineArgument(arguments[i]);
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE nul = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                           OPEN_EXISTING, 0, nullptr);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = startup.hStdOutput = startup.hStdError = nul;
  PROCESS_INFORMATION child{};
  started_ = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                            &startup, &child);
  if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
  if (!started_) return;
  CloseHandle(child.hThread);
  // The process handle stays open for wait, which closes it; the thread handle has no further use.
  process_ = reinterpret_cast<intptr_t>(child.hProcess);
}

StartedProgram::~StartedProgram() {
  if (started_ && !ended_) kill();
}

int StartedProgram::wait() {
  if (!started_) return -1;
  if (ended_) return status_;
  HANDLE process = reinterpret_cast<HANDLE>(process_);
  WaitForSingleObject(process, INFINITE);
  DWORD status = 0;
  status_ = GetExitCodeProcess(process, &status) ? static_cast<int>(status) : -1;
  CloseHandle(process);
  // From here on the handle is closed, so later calls must return the stored status and not touch
  // process_.
  ended_ = true;
  return status_;
}

void StartedProgram::kill() {
  if (!started_ || ended_) return;
  TerminateProcess(reinterpret_cast<HANDLE>(process_), 1);
  wait();
  // wait has just stored 1, the code passed to TerminateProcess; a kill is to be reported as -1.
  status_ = -1;
}

int64_t endedProcessId() {
  char self[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
  // Runs this test program itself with a filter that excludes every test, and only to list them,
  // so it ends soon without running one.
  std::string commandLine = quotedCommandLineArgument(std::string(self, length)) + " --gtest_list_tests --gtest_filter=-*";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child))
    return -1;
  WaitForSingleObject(child.hProcess, INFINITE);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  return child.dwProcessId;
}

int64_t otherRunningProcessId() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  int64_t found = -1;
  // Stops at the first process that is not id 0, not this one and not listed as its own parent; -1
  // remains when none fits.
  for (bool more = Process32First(snapshot, &entry); more && found < 0; more = Process32Next(snapshot, &entry))
    if (entry.th32ProcessID != 0 && entry.th32ProcessID != GetCurrentProcessId() &&
        entry.th32ProcessID != entry.th32ParentProcessID)
      found = entry.th32ProcessID;
  CloseHandle(snapshot);
  return found;
}

void setEnvironment(const std::string& name, const std::string& value) { _putenv_s(name.c_str(), value.c_str()); }

// An empty value removes the variable in the Windows runtime, so setEnvironment with "" does the
// same there, while on POSIX it leaves an empty variable.
void unsetEnvironment(const std::string& name) { _putenv_s(name.c_str(), ""); }

#else

int runTool(const std::vector<std::string>& arguments, std::string* output) {
  if (arguments.empty()) return -1;
  int pipeEnds[2];
  // Close-on-exec drops both original ends in the child; the copies made by dup2 do not carry the
  // flag, so output and error stay open.
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return -1;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);

  std::vector<char*> argv;
  // The pointers borrow the strings of arguments, which outlive the spawn call; the cast only
  // satisfies the char* signature.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t child = 0;
  // The error number is the return value, not errno, and so is what strerror gets below.
  int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // read reports the end only once every write end is closed, this one included.
  close(pipeEnds[1]);

  std::string text;
  if (spawned == 0) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeEnds[0], buffer, sizeof buffer)) != 0) {
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      text.append(buffer, static_cast<size_t>(n));
    }
  } else {
    text = arguments[0] + ": " + std::strerror(spawned);
  }
  close(pipeEnds[0]);
  if (output) *output = text;
  if (spawned != 0) return -1;

  int status = 0;
  // Waiting follows the reading, so a child with much output cannot block on a full pipe. A signal
  // that interrupts the wait just repeats it.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

StartedProgram::StartedProgram(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  started_ = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  // This is 0 after a failed spawn, so process_ means something only while started_ is true.
  process_ = child;
}

StartedProgram::~StartedProgram() {
  if (started_ && !ended_) kill();
}

int StartedProgram::wait() {
  if (!started_) return -1;
  if (ended_) return status_;
  int status = 0;
  while (waitpid(static_cast<pid_t>(process_), &status, 0) < 0) {
    if (errno != EINTR) break;
  }
  ended_ = true;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return status_;
}

void StartedProgram::kill() {
  // Both checks matter: process id 0 would address this process's whole group, and the id of a
  // collected child may since belong to another process.
  if (!started_ || ended_) return;
  ::kill(static_cast<pid_t>(process_), SIGKILL);
  wait();
}

int64_t endedProcessId() {
  pid_t child = fork();
  // _exit skips exit handlers and the flushing of buffers copied from the parent, which could
  // otherwise print test output twice.
  if (child == 0) _exit(0);
  int status = 0;
  // Until it is waited for, the ended child remains as a zombie and its id still counts as
  // existing.
  waitpid(child, &status, 0);
  return child;
}

int64_t otherRunningProcessId() { return 1; }

void setEnvironment(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }

void unsetEnvironment(const std::string& name) { ::unsetenv(name.c_str()); }

#endif
