#include "support/faulty_file_system.h"

#include "common/failure.h"

const char* operationName(FileOperation operation) {
  switch (operation) {
    case FileOperation::kOpen: return "open";
    case FileOperation::kRead: return "read";
    case FileOperation::kWrite: return "write";
    case FileOperation::kSize: return "size";
    case FileOperation::kTruncate: return "truncate";
    case FileOperation::kSync: return "sync";
    case FileOperation::kClose: return "close";
    case FileOperation::kRemove: return "delete";
    case FileOperation::kList: return "list";
    case FileOperation::kRename: return "rename";
    case FileOperation::kLock: return "lock";
  }
  return "?";
}

int FaultyFileSystem::countedOf(FileOperation operation) const {
  auto found = countedByKind_.find(operation);
  return found == countedByKind_.end() ? 0 : found->second;
}

bool FaultyFileSystem::shouldFail(FileOperation operation, const std::string& path, size_t bytes) {
  if (!plan_.pathContains.empty() && path.find(plan_.pathContains) == std::string::npos) return false;
  if (plan_.counts && !plan_.counts(operation)) return false;
  trace_.push_back({operation, path, ++countedByKind_[operation], bytes});
  ++counted_;
  bool hit = plan_.failAt > 0 && (counted_ == plan_.failAt || (plan_.persistent && counted_ > plan_.failAt));
  if (hit) injected_ = true;
  return hit;
}

namespace {

class FaultyFile : public File {
 public:
  FaultyFile(std::unique_ptr<File> real, std::string path, FaultyFileSystem& owner)
      : real_(std::move(real)), path_(std::move(path)), owner_(owner) {}

  std::string readAt(int64_t offset, size_t size) override {
    if (owner_.plan().shortRead) {
      if (owner_.shouldFail(FileOperation::kRead, path_)) return "";
    } else {
      check(FileOperation::kRead);
    }
    return real_->readAt(offset, size);
  }
  void writeAt(int64_t offset, std::string_view bytes) override {
    if (owner_.shouldFail(FileOperation::kWrite, path_, bytes.size())) {
      size_t torn = std::min(owner_.plan().tornWriteBytes, bytes.size());
      if (torn > 0) real_->writeAt(offset, bytes.substr(0, torn));
      failFromErrno(owner_.plan().platformError, path_, "write");
    }
    real_->writeAt(offset, bytes);
  }
  // An append is a write at the end: it counts, fails and tears as one.
  void append(std::string_view bytes) override {
    if (owner_.shouldFail(FileOperation::kWrite, path_, bytes.size())) {
      size_t torn = std::min(owner_.plan().tornWriteBytes, bytes.size());
      if (torn > 0) real_->append(bytes.substr(0, torn));
      failFromErrno(owner_.plan().platformError, path_, "write");
    }
    real_->append(bytes);
  }
  int64_t modifiedAt() override {
    check(FileOperation::kSize);
    return real_->modifiedAt();
  }
  bool tryLockExclusive() override {
    check(FileOperation::kLock);
    return real_->tryLockExclusive();
  }
  int64_t size() override {
    check(FileOperation::kSize);
    return real_->size();
  }
  void truncate(int64_t length) override {
    check(FileOperation::kTruncate);
    real_->truncate(length);
  }
  FileIdentity identity() override { return real_->identity(); }
  void sync() override {
    check(FileOperation::kSync);
    real_->sync();
  }
  void close() override {
    if (closed_) return;
    closed_ = true;
    bool failing = owner_.shouldFail(FileOperation::kClose, path_);
    real_->close();
    if (failing) failFromErrno(owner_.plan().platformError, path_, "close");
  }

 private:
  void check(FileOperation operation) {
    if (owner_.shouldFail(operation, path_)) failFromErrno(owner_.plan().platformError, path_, operationName(operation));
  }
  std::unique_ptr<File> real_;
  std::string path_;
  FaultyFileSystem& owner_;
  bool closed_ = false;
};

}  // namespace

std::unique_ptr<File> FaultyFileSystem::open(const std::string& path, OpenMode mode) {
  if (shouldFail(FileOperation::kOpen, path)) failFromErrno(plan_.platformError, path, "open");
  return std::make_unique<FaultyFile>(inner_.open(path, mode), path, *this);
}

std::vector<std::string> FaultyFileSystem::listDirectory(const std::string& path) {
  if (shouldFail(FileOperation::kList, path)) failFromErrno(plan_.platformError, path, "list");
  return inner_.listDirectory(path);
}

void FaultyFileSystem::remove(const std::string& path) {
  if (shouldFail(FileOperation::kRemove, path)) failFromErrno(plan_.platformError, path, "delete");
  inner_.remove(path);
}

void FaultyFileSystem::rename(const std::string& from, const std::string& to) {
  if (shouldFail(FileOperation::kRename, to)) failFromErrno(plan_.platformError, to, "rename");
  inner_.rename(from, to);
}

void FaultyFileSystem::syncDirectory(const std::string& path) {
  if (shouldFail(FileOperation::kSync, path)) failFromErrno(plan_.platformError, path, "sync");
  inner_.syncDirectory(path);
}
