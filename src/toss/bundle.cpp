// Reading a ZIP bundle with libarchive. libarchive calls back for the
// archive's bytes; the callbacks read through the file abstraction, so a
// failing disk reaches the toss's report like any other failure. A Failure
// cannot pass through libarchive's C frames: the callback keeps it and the
// reader throws it again once libarchive has returned.
#include "toss/bundle.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <optional>

#include "common/error_number.h"
#include "common/failure.h"
#include "common/file_system.h"
#include "common/program_state.h"
#include "config/configuration.h"
#include "console/activity_log.h"
#include "console/console.h"
#include "toss/inbound.h"
#include "toss/packet_toss.h"
#include "toss/toss_state.h"

namespace {

constexpr size_t kChunkSize = 64 * 1024;

// The bundle file as libarchive reads it.
struct ArchiveSource {
  File& file;
  int64_t position = 0;
  std::string chunk;
  std::optional<Failure> failure;
};

la_ssize_t readChunk(struct archive*, void* data, const void** buffer) {
  auto& source = *static_cast<ArchiveSource*>(data);
  try {
    source.chunk = source.file.readAt(source.position, kChunkSize);
  } catch (const Failure& failure) {
    source.failure = failure;
    return -1;
  }
  source.position += static_cast<int64_t>(source.chunk.size());
  *buffer = source.chunk.data();
  return static_cast<la_ssize_t>(source.chunk.size());
}

la_int64_t seekTo(struct archive*, void* data, la_int64_t offset, int whence) {
  auto& source = *static_cast<ArchiveSource*>(data);
  try {
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? source.position : source.file.size();
    source.position = base + offset;
  } catch (const Failure& failure) {
    source.failure = failure;
    return ARCHIVE_FATAL;
  }
  return source.position;
}

la_int64_t skipBy(struct archive* archive, void* data, la_int64_t request) {
  auto& source = *static_cast<ArchiveSource*>(data);
  la_int64_t before = source.position;
  if (seekTo(archive, data, request, SEEK_CUR) < 0) return 0;
  return source.position - before;
}

struct ArchiveCloser {
  void operator()(struct archive* archive) const { archive_read_free(archive); }
};
using ArchiveReader = std::unique_ptr<struct archive, ArchiveCloser>;

void rethrowKept(ArchiveSource& source) {
  if (source.failure) throw *source.failure;
}

void report(const std::string& line) {
  activityLog.writeLine(line);
  console.writeLine(line.substr(0, kConsoleColumns - 1));
}

// Copies the current entry's data into the scratch file. False when the
// archive breaks off inside it.
bool takeOutEntry(struct archive* archive, ArchiveSource& source, const std::string& scratch) {
  std::unique_ptr<File> out = fileSystem().open(scratch, OpenMode::kCreateEmpty);
  int64_t written = 0;
  char buffer[kChunkSize];
  for (;;) {
    la_ssize_t got = archive_read_data(archive, buffer, sizeof buffer);
    rethrowKept(source);
    if (got < 0) {
      out->close();
      return false;
    }
    if (got == 0) break;
    out->writeAt(written, std::string_view(buffer, static_cast<size_t>(got)));
    written += got;
  }
  out->close();
  return true;
}

// Tosses a packet taken out of the bundle and tidies up after it: gone
// when tossed, kept beside the bundle otherwise.
void tossBundledPacket(const std::string& scratch, const std::string& entryName) {
  tossPacketFile(scratch);
  PacketOutcome outcome = tossState.outcome;
  std::string inBundle = "  " + entryName + " in the bundle";
  switch (outcome) {
    case PacketOutcome::kTossed:
    case PacketOutcome::kLeftForNextRun:  // the whole bundle again next run
      fileSystem().remove(scratch);
      return;
    case PacketOutcome::kEchomail:
      reportKept(inBundle + echomailKept(keepOnceInInbound(scratch, safeEntryName(entryName), kEchomailSuffix)));
      return;
    case PacketOutcome::kDamaged:
      reportKept(inBundle + " is damaged (" + tossState.damage +
                 "): kept as " + keepOnceInInbound(scratch, safeEntryName(entryName), ".bad"));
      return;
    case PacketOutcome::kHeld:
    case PacketOutcome::kLeftAlone:
      reportKept(inBundle + " holds netmail for another address: kept as " +
                 keepOnceInInbound(scratch, safeEntryName(entryName), ".held"));
      return;
  }
}

}  // namespace

void tossBundle(const std::string& path) {
  std::unique_ptr<File> file = fileSystem().open(path, OpenMode::kReadOnly);
  ArchiveSource source{*file, 0, {}, {}};
  ArchiveReader archive(archive_read_new());
  if (!archive) fail(ErrorNumber::kOutOfMemory, "libarchive could not start");
  archive_read_support_filter_all(archive.get());
  archive_read_support_format_all(archive.get());
  archive_read_set_read_callback(archive.get(), readChunk);
  archive_read_set_seek_callback(archive.get(), seekTo);
  archive_read_set_skip_callback(archive.get(), skipBy);
  archive_read_set_callback_data(archive.get(), &source);
  int opened = archive_read_open1(archive.get());
  rethrowKept(source);

  bool sawOther = false, broken = false;
  std::string scratch = bundleScratchPath(path);
  struct archive_entry* entry = nullptr;
  for (bool first = true; opened == ARCHIVE_OK; first = false) {
    int status = archive_read_next_header(archive.get(), &entry);
    rethrowKept(source);
    if (status == ARCHIVE_EOF) break;
    bool isZip = (archive_format(archive.get()) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP;
    if (first && !isZip) {
      const char* format = archive_format_name(archive.get());
      tossState.outcome = PacketOutcome::kLeftAlone;
      tossState.damage = format ? std::string(format) + " archive, not a ZIP bundle" : "not a ZIP bundle";
      file->close();
      return;
    }
    if (status < ARCHIVE_WARN) {
      broken = true;
      const char* error = archive_error_string(archive.get());
      tossState.damage = error ? error : "damaged archive";
      break;
    }
    const char* entryName = archive_entry_pathname(entry);
    std::string name = entryName ? entryName : "";
    if (archive_entry_filetype(entry) != AE_IFREG) continue;
    if (!isPacketName(name)) {
      sawOther = true;
      report("  " + name + " in the bundle is not a packet: the bundle is kept");
      continue;
    }
    if (!takeOutEntry(archive.get(), source, scratch)) {
      broken = true;
      tossState.damage = "the archive breaks off inside " + name;
      fileSystem().remove(scratch);
      break;
    }
    tossBundledPacket(scratch, name);
    if (tossState.callerOnNode != 0) {  // the whole bundle again next run; the history knows what was posted
      file->close();
      tossState.outcome = PacketOutcome::kLeftForNextRun;
      return;
    }
  }
  if (opened != ARCHIVE_OK) {
    tossState.outcome = PacketOutcome::kLeftAlone;
    tossState.damage = "not an archive that libarchive knows";
    file->close();
    return;
  }
  file->close();
  tossState.outcome = broken ? PacketOutcome::kDamaged : sawOther ? PacketOutcome::kHeld : PacketOutcome::kTossed;
}
