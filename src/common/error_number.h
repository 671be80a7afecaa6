// The error numbers that failures carry. They are the numbers the sysop
// sees in every failure report and in the activity log, so they keep the
// values of the board's own BASIC runtime.
#pragma once

#include <cstdint>
#include <string_view>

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

// What an error number means, in the sysop's words, for the line that names
// the cause of a failure; "" for a number without a description.
constexpr std::string_view errorMeaning(int16_t number) {
  switch (number) {
    case ErrorNumber::kIllegalFunctionCall: return "a text that is not what it should be";
    case ErrorNumber::kOverflow: return "a number out of range";
    case ErrorNumber::kOutOfMemory: return "out of memory";
    case ErrorNumber::kOutOfStringSpace: return "a text too long";
    case ErrorNumber::kFileNotFound: return "file not found";
    case ErrorNumber::kDeviceIoError: return "device I/O error";
    case ErrorNumber::kDiskFull: return "the disk is full";
    case ErrorNumber::kInputPastEnd: return "the file ended too early";
    case ErrorNumber::kBadRecordNumber: return "a record or file position out of range";
    case ErrorNumber::kBadFileName: return "bad file name";
    case ErrorNumber::kTooManyFiles: return "too many files open";
    case ErrorNumber::kDeviceUnavailable: return "device unavailable";
    case ErrorNumber::kPermissionDenied: return "permission denied";
    case ErrorNumber::kDiskNotReady: return "disk not ready";
    case ErrorNumber::kDiskMediaError: return "disk media error";
    case ErrorNumber::kPathFileAccessError: return "the file or directory may not be written";
    case ErrorNumber::kPathNotFound: return "the directory does not exist";
    default: return "";
  }
}
