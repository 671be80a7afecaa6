// Reading a ZIP bundle with libarchive. libarchive calls back for the
// archive's bytes; the callbacks read through the file abstraction, so a
// failing disk reaches the toss's report like any other failure. A Failure
// cannot pass through libarchive's C frames: the callback keeps it and the
// reader throws it again once libarchive has returned.
#include "toss/bundle.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "common/error_number.h"
#include "common/failure.h"
#include "common/file_system.h"
#include "common/program_state.h"
#include "config/configuration.h"
#include "console/activity_log.h"
#include "console/console.h"
#include "toss/bundle_names.h"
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

// A reader over the bundle from its first byte. Only archives without an
// outer compression are read: a bundle is a plain ZIP archive, whose
// entries carry their own compression, and a compressed stream around it
// would be unpacked whole just to be passed over. Returns what the open
// gave (ARCHIVE_OK when the reader can go on).
ArchiveReader openReader(ArchiveSource& source, int& opened) {
  source.position = 0;
  ArchiveReader archive(archive_read_new());
  if (!archive) fail(ErrorNumber::kOutOfMemory, "libarchive could not start");
  archive_read_support_format_all(archive.get());
  archive_read_set_read_callback(archive.get(), readChunk);
  archive_read_set_seek_callback(archive.get(), seekTo);
  archive_read_set_skip_callback(archive.get(), skipBy);
  archive_read_set_callback_data(archive.get(), &source);
  opened = archive_read_open1(archive.get());
  rethrowKept(source);
  return archive;
}

bool isZip(struct archive* archive) {
  return (archive_format(archive) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP;
}

bool isPacketEntry(struct archive_entry* entry, const std::string& name) {
  return archive_entry_filetype(entry) == AE_IFREG && isPacketName(name);
}

std::string entryNameOf(struct archive_entry* entry) {
  const char* name = archive_entry_pathname(entry);
  return name ? name : "";
}

void report(const std::string& line) {
  activityLog.writeLine(line);
  console.writeLine(line.substr(0, kConsoleColumns - 1));
}

std::string mebibytes(int64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// What the bundle would unpack to as its entries' headers say, up to the
// first entry that breaks off or that a reader cannot tell the size of
// (those are counted as they are taken out). Nothing when the bundle is no
// ZIP archive: the toss proper tells what it is.
std::optional<int64_t> declaredUnpackedSize(ArchiveSource& source) {
  int opened = ARCHIVE_OK;
  ArchiveReader archive = openReader(source, opened);
  if (opened != ARCHIVE_OK) return std::nullopt;
  int64_t total = 0;
  struct archive_entry* entry = nullptr;
  for (bool first = true;; first = false) {
    int status = archive_read_next_header(archive.get(), &entry);
    rethrowKept(source);
    if (status == ARCHIVE_EOF || status < ARCHIVE_WARN) break;
    if (first && !isZip(archive.get())) return std::nullopt;
    if (isPacketEntry(entry, entryNameOf(entry)) && archive_entry_size_is_set(entry))
      total += std::max<int64_t>(0, archive_entry_size(entry));
  }
  return total;
}

enum class EntryCopy { kWhole, kBroken, kOverLimit };

// Copies the current entry's data into a new scratch file, a piece at a
// time, no more than budget bytes of it: memory holds one piece whatever
// the entry holds, and the disk no more than the budget. kBroken when the
// archive breaks off inside the entry, kOverLimit when it holds more than
// the budget; the scratch file then stays for the caller to remove.
EntryCopy takeOutEntry(struct archive* archive, ArchiveSource& source, const std::string& scratch, int64_t budget,
                       int64_t& written) {
  std::unique_ptr<File> out = fileSystem().open(scratch, OpenMode::kCreateNew);
  written = 0;
  std::string piece(kChunkSize, '\0');
  EntryCopy copy = EntryCopy::kWhole;
  for (;;) {
    la_ssize_t got = archive_read_data(archive, piece.data(), piece.size());
    rethrowKept(source);
    if (got < 0) copy = EntryCopy::kBroken;
    if (got > 0 && written + got > budget) copy = EntryCopy::kOverLimit;
    if (got <= 0 || copy != EntryCopy::kWhole) break;
    out->writeAt(written, std::string_view(piece.data(), static_cast<size_t>(got)));
    written += got;
  }
  out->close();
  return copy;
}

// Tosses a packet taken out of the bundle and tidies up after it: gone
// when tossed, kept beside the bundle otherwise.
void tossBundledPacket(const std::string& scratch, const std::string& entryName) {
  tossPacketFile(scratch);
  PacketOutcome outcome = tossState.outcome;
  std::string inBundle = "  " + shownEntryName(entryName) + " in the bundle";
  std::string keptAs = safeEntryName(entryName);
  switch (outcome) {
    case PacketOutcome::kTossed:
    case PacketOutcome::kLeftForNextRun:  // the whole bundle again next run
    case PacketOutcome::kMessageFileFull:
      fileSystem().remove(scratch);
      return;
    case PacketOutcome::kEchomail:
      reportKept(inBundle + echomailKept(keepOnceInInbound(scratch, keptAs, kEchomailSuffix)));
      return;
    case PacketOutcome::kDamaged:
      reportKept(inBundle + " is damaged (" + tossState.damage + "): kept as " +
                 keepOnceInInbound(scratch, keptAs, ".bad"));
      return;
    case PacketOutcome::kRefused:
      reportKept(inBundle + " " + tossState.damage + ": kept as " +
                 keepOnceInInbound(scratch, safeEntryName(entryName), tossState.refusedSuffix) + ", nothing in it posted");
      return;
    case PacketOutcome::kHeld:
    case PacketOutcome::kLeftAlone:
    case PacketOutcome::kTooBig:
      reportKept(inBundle + " holds netmail for another address: kept as " +
                 keepOnceInInbound(scratch, keptAs, ".held"));
      return;
  }
}

void setOutcome(PacketOutcome outcome, std::string why) {
  tossState.outcome = outcome;
  tossState.damage = std::move(why);
}

}  // namespace

int64_t unpackLimitBytes() {
  int64_t mebibytes = settings.unpackLimit > 0 ? settings.unpackLimit : kDefaultUnpackLimitMiB;
  return mebibytes << 20;
}

void tossBundle(const std::string& path) {
  const int64_t limit = unpackLimitBytes();
  std::unique_ptr<File> file = fileSystem().open(path, OpenMode::kReadOnly);
  ArchiveSource source{*file, 0, {}, {}};
  int64_t bundleSize = file->size();
  if (bundleSize > limit) {
    setOutcome(PacketOutcome::kTooBig, "the bundle is larger than UNPACKLIMIT, " + mebibytes(limit));
    file->close();
    return;
  }
  if (std::optional<int64_t> declared = declaredUnpackedSize(source); declared && *declared > limit) {
    setOutcome(PacketOutcome::kTooBig, "its packets would unpack to more than UNPACKLIMIT, " + mebibytes(limit));
    file->close();
    return;
  }

  int opened = ARCHIVE_OK;
  ArchiveReader archive = openReader(source, opened);
  if (opened != ARCHIVE_OK) {
    setOutcome(PacketOutcome::kLeftAlone, "not an archive that libarchive knows");
    file->close();
    return;
  }
  bool sawOther = false, broken = false, overLimit = false;
  int64_t unpacked = 0;
  struct archive_entry* entry = nullptr;
  for (bool first = true;; first = false) {
    int status = archive_read_next_header(archive.get(), &entry);
    rethrowKept(source);
    if (status == ARCHIVE_EOF) break;
    if (first && !isZip(archive.get())) {
      const char* format = archive_format_name(archive.get());
      setOutcome(PacketOutcome::kLeftAlone, format ? std::string(format) + " archive, not a ZIP bundle" : "not a ZIP bundle");
      file->close();
      return;
    }
    if (status < ARCHIVE_WARN) {
      broken = true;
      const char* error = archive_error_string(archive.get());
      tossState.damage = error ? error : "damaged archive";
      break;
    }
    std::string name = entryNameOf(entry);
    if (archive_entry_filetype(entry) == AE_IFDIR) continue;
    if (!isPacketEntry(entry, name)) {
      sawOther = true;
      report("  " + shownEntryName(name) + " in the bundle is not a packet: the bundle is kept");
      continue;
    }
    std::string scratch = bundleScratchPath(path);
    int64_t written = 0;
    EntryCopy copy = takeOutEntry(archive.get(), source, scratch, limit - unpacked, written);
    unpacked += written;
    if (copy != EntryCopy::kWhole) {
      fileSystem().remove(scratch);
      if (copy == EntryCopy::kBroken) {
        broken = true;
        tossState.damage = "the archive breaks off inside " + shownEntryName(name);
      } else {
        overLimit = true;
      }
      break;
    }
    tossBundledPacket(scratch, name);
    if (tossState.outcome == PacketOutcome::kMessageFileFull) {  // the whole bundle stays, as it came
      file->close();
      return;
    }
    if (tossState.callerOnNode != 0) {  // the whole bundle again next run; the history knows what was posted
      file->close();
      tossState.outcome = PacketOutcome::kLeftForNextRun;
      return;
    }
  }
  file->close();
  if (overLimit) setOutcome(PacketOutcome::kTooBig, "it unpacks to more than UNPACKLIMIT, " + mebibytes(limit));
  else tossState.outcome = broken ? PacketOutcome::kDamaged : sawOther ? PacketOutcome::kHeld : PacketOutcome::kTossed;
}
