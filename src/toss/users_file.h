// The board's users file (MAINU.DEF beside MAINM.DEF): one 128-byte record
// per caller. The board keeps a mail-waiting flag in each caller's record
// (bit 9 of the bit flags in columns 57-58) and tells the caller at log-on
// that mail waits; a netmail posted for a caller sets that flag, as the
// board does when a caller leaves a message for another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "msgbase/record_layout.h"

namespace UserLayout {
inline constexpr RecordField kName{0, 31};       // columns 1-31: first and last name
inline constexpr RecordField kBitFlags{56, 2};   // columns 57-58: 16 bits, least significant byte first
inline constexpr uint16_t kMailWaiting = 1u << 9;
}  // namespace UserLayout

// The users file that belongs to a message base: the message file's name
// with the "M" that ends its base name turned into "U" (MAINM.DEF gives
// MAINU.DEF); empty when the name does not end so.
std::string usersFileFor(std::string_view messageBasePath);

// Opens the users file of settings.msgBase into tossFiles.users, when it
// exists, and notes which record holds which caller. Fails as the file
// system fails.
void openUsersFile();

// Sets the mail-waiting flag of the caller whose name (in upper case, as
// the board compares it with a message's to-field) is toName; nothing when
// no caller has that name or the board has no users file. Only the two
// bytes of the flags are written.
void noteMailWaiting(std::string_view toName);
