// Integers become bytes only through these helpers: 16-bit values are
// stored least-significant byte first, whatever the host's byte order.
#pragma once

#include <cstdint>
#include <string>

// The low byte goes first: 0x1234 is appended as 34h, 12h.
inline void putU16le(std::string& out, uint16_t value) {
  const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
  out.append(bytes, sizeof bytes);
}

// The cast keeps the two's complement bits, so -2 is stored as FEh, FFh.
inline void putI16le(std::string& out, int16_t value) { putU16le(out, static_cast<uint16_t>(value)); }

// Needs offset + 1 inside the string, since operator[] checks no bounds. The unsigned char casts
// keep a byte of 80h or more from sign-extending over the other half.
inline uint16_t getU16le(const std::string& in, size_t offset) {
  return static_cast<uint16_t>(static_cast<unsigned char>(in[offset]) |
                               static_cast<unsigned char>(in[offset + 1]) << 8);
}

inline void putU32le(std::string& out, uint32_t value) {
  const char bytes[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                         static_cast<char>((value >> 16) & 0xFF), static_cast<char>(value >> 24)};
  out.append(bytes, sizeof bytes);
}

inline void putU64le(std::string& out, uint64_t value) {
  putU32le(out, static_cast<uint32_t>(value & 0xFFFFFFFFu));
  putU32le(out, static_cast<uint32_t>(value >> 32));
}

// Widened before the shift: a high half of 8000h or more would otherwise be shifted as a signed
// int. Reads four bytes from offset.
inline uint32_t getU32le(const std::string& in, size_t offset) {
  return getU16le(in, offset) | static_cast<uint32_t>(getU16le(in, offset + 2)) << 16;
}

inline uint64_t getU64le(const std::string& in, size_t offset) {
  return getU32le(in, offset) | static_cast<uint64_t>(getU32le(in, offset + 4)) << 32;
}
