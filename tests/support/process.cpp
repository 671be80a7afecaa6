#include "support/process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string_view>
#include <thread>

#include "support/checks.h"

extern char** environ;

using Clock = std::chrono::steady_clock;

BackgroundProcess::BackgroundProcess(const std::string& program, const std::vector<std::string>& arguments,
                                     const std::string& consoleFile,
                                     const std::vector<std::string>& extraEnvironment)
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

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, consoleFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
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
