#include "support/process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string_view>
#include <thread>

#include "support/checks.h"

extern char** environ;

using Clock = std::chrono::steady_clock;

BackgroundProcess::BackgroundProcess(const std::string& program, const std::vector<std::string>& arguments,
                                     const std::string& consoleFile,
                                     const std::vector<std::string>& extraEnvironment,
                                     const std::optional<ProcessIdentity>& identity)
    : consoleFile_(consoleFile) {
  std::vector<std::string> all = {program};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);

  std::vector<std::string> extra = extraEnvironment;
  std::vector<char*> envp;
  // An extra entry replaces the inherited one of its name.
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view inherited(*entry);
    bool replaced = false;
    for (const std::string& entry : extra)
      replaced = replaced || inherited.substr(0, inherited.find('=') + 1) == entry.substr(0, entry.find('=') + 1);
    if (!replaced) envp.push_back(*entry);
  }
  for (std::string& entry : extra) envp.push_back(entry.data());
  envp.push_back(nullptr);

  // fork and exec rather than posix_spawn, for the one thing spawn cannot
  // ask: the kernel kills the process when the test dies, whatever kills
  // it (a time limit, a signal), so nothing is left running.
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    const int input = open("/dev/null", O_RDONLY);
    const int output = open(consoleFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (input < 0 || output < 0) _exit(127);
    dup2(input, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    if (identity) {
      umask(identity->umask);
      if (setgroups(identity->groups.size(), identity->groups.data()) != 0 || setgid(identity->gid) != 0 ||
          setuid(identity->uid) != 0)
        _exit(126);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
}

bool BackgroundProcess::running() {
  if (pid_ <= 0 || exited_) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    exited_ = true;
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return !exited_;
}

std::optional<int> BackgroundProcess::waitForExit(std::chrono::seconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  while (running() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (running()) return std::nullopt;
  return exitStatus_;
}

void BackgroundProcess::stop() {
  if (!running()) return;
  kill(pid_, SIGTERM);
  if (waitForExit(std::chrono::seconds(5))) return;
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  exited_ = true;
}

std::string BackgroundProcess::console() const { return readWholeFile(consoleFile_); }

int freePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  int port = -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  while (!condition() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return condition();
}

int runAsNobody(const std::string& program, std::string* output) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return -1;
  struct passwd* nobody = ::getpwnam("nobody");
  struct group* nogroup = ::getgrnam("nogroup");
  uid_t uid = nobody ? nobody->pw_uid : 65534;
  gid_t gid = nogroup ? nogroup->gr_gid : (nobody ? nobody->pw_gid : 65534);
  bool drop = ::geteuid() == 0;
  pid_t child = ::fork();
  if (child == 0) {
    int input = ::open("/dev/null", O_RDONLY);
    ::dup2(input, 0);
    ::dup2(pipeEnds[1], 1);
    ::dup2(pipeEnds[1], 2);
    ::close(pipeEnds[0]);
    if (drop && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)) ::_exit(126);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipeEnds[1]);
  std::string collected;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) collected.append(buffer, static_cast<size_t>(n));
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (output) *output = collected;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
