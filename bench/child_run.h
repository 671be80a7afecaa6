// Work run in a child process in a board directory, so that every measured
// run starts from a fresh process and its peak resident size is its own.
// The child hands its result back through a pipe, so the result must be a
// plain value.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <type_traits>

template <class Result>
struct ChildRun {
  Result result{};
  long peakKiB = 0;            // the child's peak resident size
  bool exitedCleanly = false;  // the result came back whole and the child exited with 0
};

template <class Result>
ChildRun<Result> runInChild(const std::filesystem::path& board, const std::function<Result()>& work) {
  static_assert(std::is_trivially_copyable_v<Result>, "the result crosses a pipe");
  ChildRun<Result> run;
  int channel[2];
  if (pipe(channel) != 0) return run;
  pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    if (chdir(board.c_str()) != 0) _exit(3);
    Result result = work();
    [[maybe_unused]] ssize_t written = write(channel[1], &result, sizeof result);
    _exit(0);
  }
  close(channel[1]);
  ssize_t got = read(channel[0], &run.result, sizeof run.result);
  close(channel[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  run.peakKiB = usage.ru_maxrss;
  run.exitedCleanly = got == static_cast<ssize_t>(sizeof run.result) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}
