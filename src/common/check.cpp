#include "common/check.h"

#include <zlib.h>

#include <algorithm>

uint32_t checkOf(std::string_view bytes) {
  uLong crc = 0;  // what crc32(0, Z_NULL, 0) gives: the start of every CRC-32
  while (!bytes.empty()) {
    uInt piece = static_cast<uInt>(std::min<size_t>(bytes.size(), 1u << 30));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), piece);
    bytes.remove_prefix(piece);
  }
  return static_cast<uint32_t>(crc);
}
