// The error numbers that failures carry. They are the numbers the sysop
// sees in every failure report and in the activity log, so they keep the
// values of the board's own BASIC runtime.
#pragma once

#include <cstdint>

namespace ErrorNumber {
inline constexpr int16_t kIllegalFunctionCall = 5;   // impossible text position, command not started
inline constexpr int16_t kOverflow = 6;              // a number outside -32768..32767
inline constexpr int16_t kOutOfMemory = 7;
inline constexpr int16_t kOutOfStringSpace = 14;     // a text would exceed 32767 bytes
inline constexpr int16_t kBadFileNumber = 52;        // a file used that is not open
inline constexpr int16_t kFileNotFound = 53;
inline constexpr int16_t kBadFileMode = 54;
inline constexpr int16_t kFileAlreadyOpen = 55;
inline constexpr int16_t kDeviceIoError = 57;
inline constexpr int16_t kDiskFull = 61;
inline constexpr int16_t kInputPastEnd = 62;
inline constexpr int16_t kBadRecordNumber = 63;      // a record number or file position below 1
inline constexpr int16_t kBadFileName = 64;
inline constexpr int16_t kTooManyFiles = 67;
inline constexpr int16_t kDeviceUnavailable = 68;
inline constexpr int16_t kPermissionDenied = 70;
inline constexpr int16_t kDiskNotReady = 71;
inline constexpr int16_t kDiskMediaError = 72;
inline constexpr int16_t kPathFileAccessError = 75;  // read-only file, a directory in the file's place
inline constexpr int16_t kPathNotFound = 76;         // a directory in the path does not exist
}  // namespace ErrorNumber
