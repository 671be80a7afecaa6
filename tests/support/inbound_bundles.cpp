// Bundles for the toss tests, written with libarchive (the Linux build
// only: the Windows build has no libarchive, and leaves bundles alone).
#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <stdexcept>

#include "common/bytes.h"
#include "support/inbound_packets.h"

namespace {

std::string archiveBytes(const std::vector<std::pair<std::string, std::string>>& entries, bool zip) {
  struct archive* writer = archive_write_new();
  if (zip) archive_write_set_format_zip(writer);
  else archive_write_set_format_ustar(writer);
  // Room for every entry stored as it is, and its headers.
  size_t room = 1 << 16;
  for (const auto& [name, data] : entries) room += data.size() + 2 * name.size() + 1024;
  std::string bytes(room, '\0');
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

// local  ::= "PK" 03 04 version:u16 flags:u16 method:u16 time:u16 date:u16
//            crc:u32 compressed:u32 size:u32 nameLength:u16 extraLength:u16 name data
// central ::= "PK" 01 02 madeBy:u16 version:u16 flags:u16 method:u16 time:u16
//            date:u16 crc:u32 compressed:u32 size:u32 nameLength:u16 extra:u16
//            comment:u16 disk:u16 internal:u16 external:u32 offset:u32 name
// end    ::= "PK" 05 06 disk:u16 cdDisk:u16 entries:u16 total:u16 cdSize:u32
//            cdOffset:u32 comment:u16
std::string zipTellingASize(const std::string& name, const std::string& data, uint32_t toldSize) {
  std::string deflated(compressBound(static_cast<uLong>(data.size())) + 64, '\0');
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(deflated.data());
  stream.avail_out = static_cast<uInt>(deflated.size());
  deflate(&stream, Z_FINISH);
  deflated.resize(stream.total_out);
  deflateEnd(&stream);
  uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
  auto common = [&](std::string& out) {
    putU16le(out, 20);  // version needed
    putU16le(out, 0);   // flags: sizes in the headers, no data descriptor
    putU16le(out, 8);   // deflate
    putU16le(out, 0);
    putU16le(out, 0x21);
    putU32le(out, crc);
    putU32le(out, static_cast<uint32_t>(deflated.size()));
    putU32le(out, toldSize);
    putU16le(out, static_cast<uint16_t>(name.size()));
    putU16le(out, 0);
  };
  std::string zip = "PK\x03\x04";
  common(zip);
  zip += name + deflated;
  uint32_t centralAt = static_cast<uint32_t>(zip.size());
  zip += "PK\x01\x02";
  putU16le(zip, 20);
  common(zip);
  for (int i = 0; i < 4; ++i) putU16le(zip, 0);  // comment, disk, internal, external (low half)
  putU16le(zip, 0);                              // external (high half)
  putU32le(zip, 0);                              // offset of the local header
  zip += name;
  uint32_t centralSize = static_cast<uint32_t>(zip.size()) - centralAt;
  zip += "PK\x05\x06";
  putU16le(zip, 0);
  putU16le(zip, 0);
  putU16le(zip, 1);
  putU16le(zip, 1);
  putU32le(zip, centralSize);
  putU32le(zip, centralAt);
  putU16le(zip, 0);
  return zip;
}
