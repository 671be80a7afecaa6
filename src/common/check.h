// The check a journal keeps of the bytes it stands for: CRC-32, as zlib
// computes it. The export's and the toss's journals both use it.
#pragma once

#include <cstdint>
#include <string_view>

// CRC-32 (as zlib computes it) of bytes.
uint32_t checkOf(std::string_view bytes);
