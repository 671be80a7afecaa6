// Integers become bytes only through these helpers: 16-bit values are
// stored least-significant byte first, whatever the host's byte order.
#pragma once

#include <cstdint>
#include <string>

inline void putU16le(std::string& out, uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

inline void putI16le(std::string& out, int16_t value) { putU16le(out, static_cast<uint16_t>(value)); }

inline uint16_t getU16le(const std::string& in, size_t offset) {
  return static_cast<uint16_t>(static_cast<unsigned char>(in[offset]) |
                               static_cast<unsigned char>(in[offset + 1]) << 8);
}
