// CRC-32 of a journal's bytes. On x86-64 processors with carry-less
// multiplication the bytes are folded 64 at a time ("Fast CRC Computation
// for Generic Polynomials Using PCLMULQDQ Instruction", Gopal et al.,
// Intel 2009); the rest, and everything elsewhere, goes through zlib. Both
// give the same CRC-32.
#include "common/check.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TARSIER_FOLDED_CHECK 1
#endif

namespace {

#ifdef TARSIER_FOLDED_CHECK

#define TARSIER_FOLDING __attribute__((target("pclmul,sse4.1")))

TARSIER_FOLDING inline __m128i load(const unsigned char* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// The 128 bits of x carried over the distance the constants k stand for, added to next.
TARSIER_FOLDING inline __m128i fold(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

// The CRC register (zlib's CRC inverted) after the bytes, len of them: at
// least 64 and a multiple of 16.
TARSIER_FOLDING uint32_t foldedRegister(const unsigned char* bytes, size_t len, uint32_t crc) {
  // x^(4*128+32), x^(4*128-32); x^(128+32), x^(128-32); x^64; the polynomial and its Barrett constant.
  alignas(16) static const uint64_t kFold4[] = {0x0154442bd4, 0x01c6e41596};
  alignas(16) static const uint64_t kFold1[] = {0x01751997d0, 0x00ccaa009e};
  alignas(16) static const uint64_t kFold64[] = {0x0163cd6124, 0x0000000000};
  alignas(16) static const uint64_t kBarrett[] = {0x01db710641, 0x01f7011641};
  __m128i x1 = _mm_xor_si128(load(bytes), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = load(bytes + 16), x3 = load(bytes + 32), x4 = load(bytes + 48);
  bytes += 64;
  len -= 64;
  __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold4));
  for (; len >= 64; bytes += 64, len -= 64) {
    x1 = fold(x1, k, load(bytes));
    x2 = fold(x2, k, load(bytes + 16));
    x3 = fold(x3, k, load(bytes + 32));
    x4 = fold(x4, k, load(bytes + 48));
  }
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold1));
  x1 = fold(x1, k, x2);
  x1 = fold(x1, k, x3);
  x1 = fold(x1, k, x4);
  for (; len >= 16; bytes += 16, len -= 16) x1 = fold(x1, k, load(bytes));

  // 128 bits to 64, then to 32 by Barrett reduction.
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  x2 = _mm_clmulepi64_si128(x1, k, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
  k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kFold64));
  x2 = _mm_srli_si128(x1, 4);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x00), x2);
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(kBarrett));
  x2 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x10);
  x2 = _mm_clmulepi64_si128(_mm_and_si128(x2, low32), k, 0x00);
  x1 = _mm_xor_si128(x1, x2);
  return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

bool canFold() {
  static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return can;
}

#endif

}  // namespace

uint32_t checkOf(std::string_view bytes) {
  uLong crc = 0;  // what crc32(0, Z_NULL, 0) gives: the start of every CRC-32
#ifdef TARSIER_FOLDED_CHECK
  if (bytes.size() >= 64 && canFold()) {
    size_t folded = bytes.size() & ~size_t{15};
    crc = ~foldedRegister(reinterpret_cast<const unsigned char*>(bytes.data()), folded, ~uint32_t{0});
    bytes.remove_prefix(folded);
  }
#endif
  while (!bytes.empty()) {
    uInt piece = static_cast<uInt>(std::min<size_t>(bytes.size(), 1u << 30));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), piece);
    bytes.remove_prefix(piece);
  }
  return static_cast<uint32_t>(crc);
}
