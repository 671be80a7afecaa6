// A file system that fails on demand, wrapped around the real one: every
// operation is counted, and the one chosen fails with a platform error, the
// way a full disk or a failing device would. Errors go through the same
// errno mapping as real ones.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/file_system.h"

enum class FileOperation { kOpen, kRead, kWrite, kSize, kTruncate, kSync, kClose, kRemove, kList, kRename, kLock };

// Every kind above, for tests that fail each kind in turn: a kind added to
// the enum belongs here too.
inline constexpr FileOperation kEveryFileOperation[] = {
    FileOperation::kOpen,  FileOperation::kRead,   FileOperation::kWrite, FileOperation::kSize,
    FileOperation::kTruncate, FileOperation::kSync, FileOperation::kClose, FileOperation::kRemove,
    FileOperation::kList,  FileOperation::kRename, FileOperation::kLock,
};

const char* operationName(FileOperation operation);

// One counted operation, as the file system saw it.
struct TracedOperation {
  FileOperation operation;
  std::string path;  // the target's path (a rename's new name)
  int ordinal;       // 1 for the first counted operation of its kind
  size_t bytes;      // a write's length; 0 for every other kind
};

struct FaultPlan {
  // Fails the n-th operation (counted from 1) that matches; 0 fails none.
  int failAt = 0;
  int platformError = 0;
  // Only operations on paths containing this text are counted (empty: all).
  std::string pathContains;
  // Only operations of this kind are counted, when set.
  std::function<bool(FileOperation)> counts;
  // A failing write first writes this many of its bytes (a torn write).
  size_t tornWriteBytes = 0;
  // When true, every matching operation from the n-th on fails.
  bool persistent = false;
  // When true, a failing read returns no bytes instead of an error: the data
  // ends early, as when the file shrinks under the reader.
  bool shortRead = false;
};

class FaultyFileSystem : public FileSystem {
 public:
  // Around the real file system, or around inner (which must outlive it).
  explicit FaultyFileSystem(FaultPlan plan, FileSystem& inner = posixFileSystem())
      : plan_(std::move(plan)), inner_(inner) {}

  std::unique_ptr<File> open(const std::string& path, OpenMode mode) override;
  bool isRegularFile(const std::string& path) override { return inner_.isRegularFile(path); }
  bool isDirectory(const std::string& path) override { return inner_.isDirectory(path); }
  EntryKind kindOf(const std::string& path) override { return inner_.kindOf(path); }
  EntryKind entryKindOf(const std::string& path) override { return inner_.entryKindOf(path); }
  std::optional<FileIdentity> identityOf(const std::string& path) override { return inner_.identityOf(path); }
  std::vector<std::string> listDirectory(const std::string& path) override;
  void remove(const std::string& path) override;
  void rename(const std::string& from, const std::string& to) override;
  void syncDirectory(const std::string& path) override;

  // How many matching operations were seen, and whether the fault was hit.
  int counted() const { return counted_; }
  bool injected() const { return injected_; }
  // How many matching operations of one kind were seen.
  int countedOf(FileOperation operation) const;
  // Every matching operation in the order seen.
  const std::vector<TracedOperation>& trace() const { return trace_; }

  // Counts an operation (of bytes, for a write); true when it is the one to fail.
  bool shouldFail(FileOperation operation, const std::string& path, size_t bytes = 0);
  const FaultPlan& plan() const { return plan_; }

 private:
  FaultPlan plan_;
  FileSystem& inner_;
  int counted_ = 0;
  bool injected_ = false;
  std::map<FileOperation, int> countedByKind_;
  std::vector<TracedOperation> trace_;
};

// Puts a FaultyFileSystem in place for a scope.
class ScopedFileSystem {
 public:
  explicit ScopedFileSystem(FileSystem& replacement) { setFileSystem(&replacement); }
  ~ScopedFileSystem() { setFileSystem(nullptr); }
};
