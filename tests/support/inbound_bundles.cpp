// Bundles for the toss tests, written with libarchive (the Linux build
// only: the Windows build has no libarchive, and leaves bundles alone).
#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>

#include "support/inbound_packets.h"

namespace {

std::string archiveBytes(const std::vector<std::pair<std::string, std::string>>& entries, bool zip) {
  struct archive* writer = archive_write_new();
  if (zip) archive_write_set_format_zip(writer);
  else archive_write_set_format_ustar(writer);
  std::string bytes(1 << 20, '\0');
  size_t used = 0;
  if (archive_write_open_memory(writer, bytes.data(), bytes.size(), &used) != ARCHIVE_OK)
    throw std::runtime_error("cannot write archive");
  for (const auto& [name, data] : entries) {
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.c_str());
    archive_entry_set_size(entry, static_cast<la_int64_t>(data.size()));
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_write_header(writer, entry);
    archive_write_data(writer, data.data(), data.size());
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
  bytes.resize(used);
  return bytes;
}

}  // namespace

std::string zipBytes(const std::vector<std::pair<std::string, std::string>>& entries) {
  return archiveBytes(entries, true);
}

std::string tarBytes(const std::vector<std::pair<std::string, std::string>>& entries) {
  return archiveBytes(entries, false);
}
