// Child processes of the Windows build: the program looked up on PATH alone
// (not in the current directory, which CreateProcess would search first),
// started with CreateProcess and a command line quoted so that the C
// runtime of the child splits it back into exactly the arguments given.
#include "common/child_process.h"

#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <cstdlib>

#include "common/error_number.h"
#include "common/failure.h"

namespace {

// The program's full path: a name with a directory part as it is, a bare
// name through the directories of PATH (".exe" added when it has no
// extension); "" when there is none.
std::string programPath(const std::string& name) {
  if (name.find_first_of("\\/:") != std::string::npos) {
    DWORD attributes = GetFileAttributesA(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return name;
    std::string withExtension = name + ".exe";
    attributes = GetFileAttributesA(withExtension.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) ? withExtension : "";
  }
  const char* path = std::getenv("PATH");
  if (path == nullptr || *path == '\0') return "";
  char found[MAX_PATH];
  DWORD length = SearchPathA(path, name.c_str(), ".exe", MAX_PATH, found, nullptr);
  if (length == 0 || length >= MAX_PATH) return "";
  return std::string(found, length);
}

bool notRunnable(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_ACCESS_DENIED:
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
    case ERROR_FILENAME_EXCED_RANGE: return true;
    default: return false;
  }
}

}  // namespace

std::string quotedCommandLineArgument(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) return argument;
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  return out + '"';
}

ChildEnd runChildProgram(const std::vector<std::string>& arguments) {
  std::string name = arguments.empty() ? std::string() : arguments[0];
  std::string program = programPath(name);
  if (program.empty()) return {ChildEnd::How::kNotRunnable, static_cast<int>(ERROR_FILE_NOT_FOUND)};

  std::string commandLine = quotedCommandLineArgument(program);
  for (size_t i = 1; i < arguments.size(); ++i) commandLine += " " + quotedCommandLineArgument(arguments[i]);

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &child)) {
    DWORD error = GetLastError();
    if (error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY)
      fail(ErrorNumber::kOutOfMemory, "start " + name + ": Windows error " + std::to_string(error));
    if (notRunnable(error)) return {ChildEnd::How::kNotRunnable, static_cast<int>(error)};
    fail(ErrorNumber::kIllegalFunctionCall, "start " + name + ": Windows error " + std::to_string(error));
  }
  CloseHandle(child.hThread);
  DWORD waited = WaitForSingleObject(child.hProcess, INFINITE);
  DWORD status = 0;
  bool known = waited == WAIT_OBJECT_0 && GetExitCodeProcess(child.hProcess, &status);
  DWORD error = GetLastError();
  CloseHandle(child.hProcess);
  if (!known) fail(ErrorNumber::kIllegalFunctionCall, "wait for " + name + ": Windows error " + std::to_string(error));
  return {ChildEnd::How::kExited, static_cast<int>(status)};
}

int64_t currentProcessId() { return GetCurrentProcessId(); }

int64_t parentProcessId() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  DWORD self = GetCurrentProcessId();
  int64_t parent = 0;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
    if (entry.th32ProcessID == self) {
      parent = entry.th32ParentProcessID;
      break;
    }
  CloseHandle(snapshot);
  return parent;
}

// Both the system's environment block (which CreateProcess hands on) and
// the C runtime's copy (getenv).
void setInheritedVariable(const std::string& name, const std::string& value) {
  SetEnvironmentVariableA(name.c_str(), value.empty() ? nullptr : value.c_str());
  _putenv_s(name.c_str(), value.c_str());
}

bool processIsRunning(int64_t pid) {
  if (pid <= 0 || pid > 0xFFFFFFFF) return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD status = 0;
  bool running = GetExitCodeProcess(process, &status) && status == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}
