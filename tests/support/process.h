// Programs a test keeps running beside it (a mailer waiting for calls, an
// emulator running the board) and the small waits that go with them.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The user a child process runs as, for the tests (run as root) of the
// permissions that programs of two users need: its user and group ids, its
// supplementary groups and its umask. Ids need no entry in /etc/passwd.
// Windows has no such ids, and its tests never take one.
#ifdef _WIN32
struct ProcessIdentity {};
#else
struct ProcessIdentity {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;
  mode_t umask = 022;
};
#endif

// One program (a full path) started in the background with its arguments
// (and, when given, extra NAME=value entries on top of this process's
// environment), standard input from /dev/null, its console output into a
// file; when an identity is given, the child takes it before the program
// starts (the console file is opened first, by the test's own user). The
// process is stopped by its own process id (SIGTERM, then SIGKILL) and
// reaped when the object goes, and the kernel kills it should the test
// itself be killed.
class BackgroundProcess {
 public:
  BackgroundProcess(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& consoleFile, const std::vector<std::string>& extraEnvironment = {},
                    const std::optional<ProcessIdentity>& identity = std::nullopt);
  ~BackgroundProcess() { stop(); }
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  bool running();
  // The exit status once the process has ended by itself within the time
  // limit (-1 for an end by a signal); nullopt when it still runs.
  std::optional<int> waitForExit(std::chrono::seconds limit);
  // SIGTERM, up to five seconds for it to end, then SIGKILL; reaps it.
  void stop();
  std::string console() const;

 private:
  std::string consoleFile_;
  pid_t pid_ = -1;
  bool exited_ = false;
  int exitStatus_ = -1;
};

// A TCP port on 127.0.0.1 that nothing listens on just now; -1 when none
// could be had.
int freePort();

// Polls the condition every 50 ms until it holds or the limit has passed;
// returns its last value.
bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds limit);

// Runs the program (a full path, no arguments) in the current directory with
// standard input from /dev/null, its standard output and error into output.
// As root, the child drops to the user nobody first, so that file
// permissions hold for it. The exit status; -1 for an end by a signal.
int runAsNobody(const std::string& program, std::string* output);
