// Busy flags: taking a node's flag, the stale rule for flags found in
// place, letting go at the end and on SIGTERM.
#include "outbound/busy_flags.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "board/board_lock.h"
#include "common/child_process.h"
#include "common/failure.h"
#include "console/stop_request.h"
#include "support/board.h"
#include "support/held_board.h"
#include "support/faulty_file_system.h"
#include "support/tools.h"

namespace {

void setAge(const std::string& path, int seconds) {
  std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::seconds(seconds));
}

using BusyFlags = HeldBoardTest;

TEST(BusyFlagPath, LowerCaseNameBesideThePackets) {
  EXPECT_EQ(busyFlagPath("OUT", "00EA000A"), "OUT/00ea000a.bsy");
  EXPECT_EQ(busyFlagPath("OUT.002", "01180007"), "OUT.002/01180007.bsy");
}

TEST_F(BusyFlags, AFreeNodeIsTakenOnceAndLetGoAtTheEnd) {
  const std::string flag = "OUT/00ea000a.bsy";
  ASSERT_TRUE(holdNodeFlag(flag));
  EXPECT_EQ(board.readFile(flag), std::to_string(currentProcessId()) + "\nTarsier\n");
  EXPECT_TRUE(holdNodeFlag(flag));  // held already: nothing changes
  EXPECT_TRUE(holdsNodeFlag(flag));
  releaseAllNodeFlags();
  EXPECT_FALSE(board.exists(flag));
  EXPECT_FALSE(holdsNodeFlag(flag));
}

// A flag in place when the run comes to the node: taken over (true) or the
// node busy (false), and a flag left as it was when busy.
TEST_F(BusyFlags, TheStaleRule) {
  const std::string ended = std::to_string(endedProcessId());
  const std::string running = std::to_string(otherRunningProcessId());
  struct Case {
    const char* what;
    std::string name;
    std::string content;
    int ageSeconds;
    bool takenOver;
  };
  const Case cases[] = {
      {"binkd in a session (its PID runs)", "00ea000a.bsy", running + "\n", 0, false},
      {"binkd in a session, an hour old", "00ea000a.bsy", running + "\n", 2 * 3600, false},
      {"another program, its process gone, fresh", "00ea000a.bsy", ended + "\n", 60, false},
      {"another program, its process gone, an hour old", "00ea000a.bsy", ended + "\n", 3600, true},
      {"an empty flag, fresh", "00ea000a.bsy", "", 0, false},
      {"an empty flag, an hour old", "00ea000a.bsy", "", 3600, true},
      {"a killed Tarsier run, fresh", "00ea000a.bsy", ended + "\nTarsier\n", 0, true},
      {"a Tarsier flag whose PID runs", "00ea000a.bsy", running + "\nTarsier\n", 0, false},
      {"an earlier run in this process", "00ea000a.bsy", std::to_string(currentProcessId()) + "\nTarsier\r\n", 0, true},
      {"another mailer's flag in upper case", "00EA000A.BSY", running + "\n", 0, false},
      {"a stale flag in upper case", "00EA000A.BSY", ended + "\nTarsier\n", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string found = "OUT/" + c.name;
    board.writeFile(found, c.content);
    setAge(board.path() + "/" + found, c.ageSeconds);
    EXPECT_EQ(holdNodeFlag("OUT/00ea000a.bsy"), c.takenOver);
    if (c.takenOver) {
      EXPECT_EQ(board.readFile("OUT/00ea000a.bsy"), std::to_string(currentProcessId()) + "\nTarsier\n");
      if (c.name != "00ea000a.bsy" && kCaseSensitiveNames) {
        EXPECT_FALSE(board.exists(found));
      }
    } else {
      EXPECT_EQ(board.readFile(found), c.content);
    }
    releaseAllNodeFlags();
    std::remove(found.c_str());
  }
}

TEST_F(BusyFlags, AMissingZoneDirectoryFailsWith76AndHoldsNothing) {
  try {
    holdNodeFlag("OUT.002/01180007.bsy");
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.errorNumber, 76);
  }
  EXPECT_FALSE(holdsNodeFlag("OUT.002/01180007.bsy"));
}

// Making the flag fails without a flag there afterwards: a mailer's session
// that made and removed its flag in between (tried again), or a refusal that
// stays (reported after the last try). Either way no temporary file is left.
TEST_F(BusyFlags, AFlagThatCameAndWentIsTriedAgain) {
  struct Case {
    const char* what;
    bool persistent;
    bool held;
  };
  for (const Case& c : {Case{"one refused create", false, true}, Case{"every create refused", true, false}}) {
    SCOPED_TRACE(c.what);
    FaultPlan plan;
    plan.failAt = 1;
    plan.platformError = c.persistent ? EACCES : EEXIST;
    plan.persistent = c.persistent;
    plan.pathContains = "00ea000a.bsy";
    plan.counts = [](FileOperation operation) { return operation == FileOperation::kOpen; };
    FaultyFileSystem faulty(plan);
    {
      ScopedFileSystem scoped(faulty);
      if (c.held) {
        EXPECT_TRUE(holdNodeFlag("OUT/00ea000a.bsy"));
      } else {
        EXPECT_THROW(holdNodeFlag("OUT/00ea000a.bsy"), Failure);
      }
    }
    EXPECT_EQ(faulty.countedOf(FileOperation::kOpen), c.persistent ? 3 : 2);
    EXPECT_EQ(board.exists("OUT/00ea000a.bsy"), c.held);
    releaseAllNodeFlags();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("OUT"), std::filesystem::directory_iterator()), 0);
  }
}

// A signal that ends the run removes the held flags, then ends the process
// as the signal does.
TEST_F(BusyFlags, EndingSignalsRemoveTheHeldFlags) {
#ifdef _WIN32
  GTEST_SKIP() << "needs Linux: a child made by fork that raises the signal (Windows sends console events)";
#else
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signalNumber));
    pid_t child = fork();
    if (child == 0) {
      if (!holdNodeFlag("OUT/00ea000a.bsy") || !holdNodeFlag("OUT/00ea000b.bsy")) _exit(1);
      raise(signalNumber);
      _exit(2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signalNumber);
    EXPECT_FALSE(board.exists("OUT/00ea000a.bsy"));
    EXPECT_FALSE(board.exists("OUT/00ea000b.bsy"));
  }
#endif
}

// A first stop signal only asks the run to stop: the run finishes the
// message in hand, so the flags stay held until it lets go at its end.
// (CTest runs each test in a process of its own, so here, as in a run, the
// flags' signal handler is put in place after the stop handlers.)
TEST_F(BusyFlags, AStopRequestKeepsTheFlagsUntilTheRunLetsGo) {
#ifdef _WIN32
  GTEST_SKIP() << "needs Linux: a child made by fork that raises the signal (Windows sends console events)";
#else
  pid_t child = fork();
  if (child == 0) {
    installStopHandlers();
    if (!holdNodeFlag("OUT/00ea000a.bsy")) _exit(1);
    raise(SIGINT);
    if (stopSignal() != SIGINT) _exit(2);
    if (!std::filesystem::exists("OUT/00ea000a.bsy")) _exit(3);
    releaseAllNodeFlags();
    _exit(std::filesystem::exists("OUT/00ea000a.bsy") ? 4 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

}  // namespace
