// The frame every entry of Tarsier's journals (the export's TARSIER.JNL,
// the toss's TARSIER.TJN) is written in:
//
//   entry ::= kind:u8 length:u32le batch:u32le body[length] check:u32le
//             (check: CRC-32 of everything before it)
//
// Each journal gives its own kinds and bodies. An entry cut short or failing
// its check ends a journal: it was being written when the run stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace JournalFrame {
inline constexpr size_t kKindSize = 1;
inline constexpr size_t kLengthSize = 4;
inline constexpr size_t kBatchSize = 4;
inline constexpr size_t kCheckSize = 4;
inline constexpr size_t kBodyOffset = kKindSize + kLengthSize + kBatchSize;
inline constexpr size_t kFrameSize = kBodyOffset + kCheckSize;
}  // namespace JournalFrame

// Starts an entry at the end of out: its kind, a length filled in by
// endJournalEntry, the batch. Returns where the entry begins.
size_t beginJournalEntry(std::string& out, char kind, uint32_t batch);

// Ends the entry begun at begin: its body's length, then the check of all
// its bytes, computed where they stand.
void endJournalEntry(std::string& out, size_t begin);
