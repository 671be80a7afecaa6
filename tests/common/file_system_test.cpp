// The file abstraction's errno mapping, as a table and on the real file
// system: the numbers a sysop sees for a missing file, a missing directory,
// a read-only file, a directory in the file's place and a full disk.
#include "common/file_system.h"

#ifndef _WIN32
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "common/error_number.h"
#include "common/failure.h"
#include "support/board.h"
#include "support/checks.h"

namespace {

struct ErrnoCase {
  int platformError;
  const char* path;
  int16_t expected;
};

TEST(FileSystem, EveryPlatformErrorHasItsNumber) {
  ScratchBoard board;
  board.makeDirectory("OUT");
  const ErrnoCase cases[] = {
      {ENOENT, "TARSIER.CFG", ErrorNumber::kFileNotFound},
      {ENOENT, "OUT/01180001.OUT", ErrorNumber::kFileNotFound},
      {ENOENT, "NOWHERE/01180001.OUT", ErrorNumber::kPathNotFound},
      {ENOENT, "OUT/NOWHERE/01180001.OUT", ErrorNumber::kPathNotFound},
      {ENOENT, "", ErrorNumber::kBadFileName},
      {ENOTDIR, "TARSIER.CFG/X", ErrorNumber::kPathNotFound},
      {EACCES, "MAINM.DEF", ErrorNumber::kPathFileAccessError},
      {EROFS, "MAINM.DEF", ErrorNumber::kPathFileAccessError},
      {EISDIR, "OUT", ErrorNumber::kPathFileAccessError},
      {EEXIST, "OUT/01180001.OUT", ErrorNumber::kPathFileAccessError},
      {EPERM, "MAINM.DEF", ErrorNumber::kPermissionDenied},
      {EBUSY, "MAINM.DEF", ErrorNumber::kPermissionDenied},
      {ENOSPC, "TARSIER.LOG", ErrorNumber::kDiskFull},
#ifdef EDQUOT
      {EDQUOT, "TARSIER.LOG", ErrorNumber::kDiskFull},
#endif
      {EFBIG, "TARSIER.LOG", ErrorNumber::kDiskFull},
      {EMFILE, "MAINM.DEF", ErrorNumber::kTooManyFiles},
      {ENFILE, "MAINM.DEF", ErrorNumber::kTooManyFiles},
      {ENOMEM, "MAINM.DEF", ErrorNumber::kOutOfMemory},
      {ENAMETOOLONG, "MAINM.DEF", ErrorNumber::kBadFileName},
      {ENXIO, "MAINM.DEF", ErrorNumber::kDeviceUnavailable},
      {EAGAIN, "MAINM.DEF", ErrorNumber::kDiskNotReady},
      {EBADF, "MAINM.DEF", ErrorNumber::kBadFileNumber},
      {EINVAL, "MAINM.DEF", ErrorNumber::kBadFileMode},
      {EIO, "MAINM.DEF", ErrorNumber::kDeviceIoError},
      {EPROTO, "MAINM.DEF", ErrorNumber::kDeviceIoError},  // anything unforeseen
  };
  for (const ErrnoCase& c : cases) {
    SCOPED_TRACE(std::string(std::strerror(c.platformError)) + " on \"" + c.path + "\"");
    EXPECT_EQ(errorNumberFromErrno(c.platformError, c.path), c.expected);
  }
}


int openFailure(const std::string& path, OpenMode mode) {
  return failureOf([&] { posixFileSystem().open(path, mode); });
}

TEST(FileSystem, RealFailuresOfOpening) {
  ScratchBoard board;
  board.makeDirectory("OUT");
  board.writeFile("MAINM.DEF", "");
  EXPECT_EQ(openFailure("TARSIER.CFG", OpenMode::kReadOnly), ErrorNumber::kFileNotFound);
  EXPECT_EQ(openFailure("OUT/01180001.OUT", OpenMode::kUpdateExisting), ErrorNumber::kFileNotFound);
  EXPECT_EQ(openFailure("NOWHERE/01180001.OUT", OpenMode::kCreateNew), ErrorNumber::kPathNotFound);
  EXPECT_EQ(openFailure("MAINM.DEF/X", OpenMode::kReadWriteCreate), ErrorNumber::kPathNotFound);
  EXPECT_EQ(openFailure("", OpenMode::kReadOnly), ErrorNumber::kBadFileName);
  // A directory where the file should be, for reading as for writing.
  EXPECT_EQ(openFailure("OUT", OpenMode::kReadOnly), ErrorNumber::kPathFileAccessError);
  EXPECT_EQ(openFailure("OUT", OpenMode::kReadWriteCreate), ErrorNumber::kPathFileAccessError);
  // A new packet whose name is taken.
  EXPECT_EQ(openFailure("MAINM.DEF", OpenMode::kCreateNew), ErrorNumber::kPathFileAccessError);
}

// The board and the mailer keep the same files open while a run works on
// them: a file one program has open can be opened, written and read by
// another, and a packet can be renamed and deleted by the mailer while it is
// still open here.
TEST(FileSystem, FilesOpenToTheBoardAndTheMailerAtTheSameTime) {
  ScratchBoard board;
  board.writeFile("MAINM.DEF", "board");
  FileSystem& files = posixFileSystem();
  auto ours = files.open("MAINM.DEF", OpenMode::kReadWriteCreate);
  auto theBoards = files.open("MAINM.DEF", OpenMode::kUpdateExisting);
  theBoards->writeAt(0, "BOARD");
  EXPECT_EQ(ours->readAt(0, 5), "BOARD");
  ours->writeAt(5, "+");
  ours->sync();
  EXPECT_EQ(board.readFile("MAINM.DEF"), "BOARD+");

  auto packet = files.open("00EA000A.OUT", OpenMode::kCreateNew);
  packet->writeAt(0, "packet");
  auto theMailers = files.open("00EA000A.OUT", OpenMode::kReadOnly);
  EXPECT_EQ(theMailers->readAt(0, 6), "packet");
  EXPECT_EQ(failureOf([&] { files.rename("00EA000A.OUT", "00EA000A.SNT"); }), 0);
  EXPECT_EQ(failureOf([&] { files.remove("00EA000A.SNT"); }), 0);
  packet->close();
  theMailers->close();
  EXPECT_FALSE(board.exists("00EA000A.SNT"));
}

// A new packet takes its name only when no other file has it: the rename
// fails with 75 and both files stay as they were.
TEST(FileSystem, RenameNeverReplaces) {
  ScratchBoard board;
  board.makeDirectory("OUT");
  board.writeFile("OUT/00EA000A.OUT.tarsier-new", "new");
  board.writeFile("OUT/00EA000A.OUT", "the mailer's");
  FileSystem& files = posixFileSystem();
  EXPECT_EQ(failureOf([&] { files.rename("OUT/00EA000A.OUT.tarsier-new", "OUT/00EA000A.OUT"); }),
            ErrorNumber::kPathFileAccessError);
  EXPECT_EQ(board.readFile("OUT/00EA000A.OUT"), "the mailer's");
  EXPECT_EQ(board.readFile("OUT/00EA000A.OUT.tarsier-new"), "new");
  EXPECT_EQ(failureOf([&] { files.rename("OUT/00EA000A.OUT.tarsier-new", "OUT/00EA0014.OUT"); }), 0);
  EXPECT_EQ(board.readFile("OUT/00EA0014.OUT"), "new");
  EXPECT_FALSE(board.exists("OUT/00EA000A.OUT.tarsier-new"));
}

TEST(FileSystem, FullDiskOnWriting) {
#ifdef _WIN32
  GTEST_SKIP() << "needs Linux: /dev/full";
#else
  // /dev/full takes no byte: every write fails with ENOSPC.
  auto full = posixFileSystem().open("/dev/full", OpenMode::kUpdateExisting);
  EXPECT_EQ(failureOf([&] { full->writeAt(0, "x"); }), ErrorNumber::kDiskFull);
#endif
}

#ifndef _WIN32
// Runs call in a child process that has given up root for nobody's user
// and group, as a sysop's own account would run; returns what it returns.
int asNobody(const std::function<int()>& call) {
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) return -1;
  pid_t child = fork();
  if (child == 0) {
    if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(100);
    _exit(call());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

TEST(FileSystem, ReadOnlyFileOpenedForWritingByAnOrdinaryUser) {
  if (getpwnam("nobody") == nullptr) GTEST_SKIP() << "no user nobody";
  ScratchBoard board;
  board.writeFile("TARSIER.LOG", "old lines\r\n");
  ASSERT_EQ(chmod(board.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod((board.path() + "/TARSIER.LOG").c_str(), 0444), 0);
  std::string log = board.path() + "/TARSIER.LOG";
  // The file can be read by the user, so the directory is not what fails.
  EXPECT_EQ(asNobody([&] { return openFailure(log, OpenMode::kReadOnly); }), 0);
  EXPECT_EQ(asNobody([&] { return openFailure(log, OpenMode::kReadWriteCreate); }),
            ErrorNumber::kPathFileAccessError);
  EXPECT_EQ(asNobody([&] { return openFailure(log, OpenMode::kUpdateExisting); }),
            ErrorNumber::kPathFileAccessError);
  EXPECT_EQ(board.readFile("TARSIER.LOG"), "old lines\r\n");
}

#else
TEST(FileSystem, ReadOnlyFileOpenedForWritingByAnOrdinaryUser) {
  GTEST_SKIP() << "needs Linux: a child process run as the user nobody";
}
#endif

}  // namespace
