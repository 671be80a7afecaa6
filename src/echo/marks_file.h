// A file of marks a run keeps in the board directory (TARSIER.ECH,
// TARSIER.FWS): lines ended by CR LF, rewritten whole: written as
// NAME.NEW, put on disk, then in place of NAME (the old one removed first,
// as the file seam's rename never replaces a file). A run stopped between
// the removal and the rename leaves NAME.NEW alone, which is read instead.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// The most of a marks file read: far above a board's areas and links.
inline constexpr size_t kMostMarksBytes = 4 * 1024 * 1024;

// Calls readLine with each line of the marks file name (without its line
// end; empty lines passed over); nothing when there is none. Fails as the
// file system fails.
void readMarkLines(std::string_view name, const std::function<void(std::string_view)>& readLine);

// Puts bytes (whole lines) in place of the marks file name, on disk.
// Fails as the file system fails, leaving the old marks or NAME.NEW.
void writeMarkLines(std::string_view name, const std::string& bytes);
