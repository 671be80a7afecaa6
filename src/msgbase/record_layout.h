// Layout of the message base: a file of 128-byte records numbered from 1.
// Record 1 is the checkpoint record; each message is a header record
// followed by its text records. Offsets count from 0 within the record.
#pragma once

#include <array>
#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>

inline constexpr size_t kRecordSize = 128;

// A number's text as it goes into a record's number field: a blank, then
// its decimal digits, as the board writes one.
struct NumberText {
  explicit NumberText(int value) {
    chars[0] = ' ';
    size = static_cast<size_t>(std::to_chars(chars.data() + 1, chars.data() + chars.size(), value).ptr - chars.data());
  }
  std::string_view text() const { return {chars.data(), size}; }

  std::array<char, 12> chars{};  // a blank, a sign and ten digits at most
  size_t size = 0;
};

struct RecordField {
  size_t offset;
  size_t width;
  // The field's bytes in a record.
  std::string_view in(std::string_view record) const { return record.substr(offset, width); }
};

// The checkpoint record (record 1). Number fields are decimal text.
namespace CheckpointLayout {
inline constexpr RecordField kHighestMessageNumber{0, 8};  // columns 1-8
inline constexpr RecordField kFirstMessageRecord{67, 6};   // columns 68-73: where the header scan starts
inline constexpr RecordField kNextAvailableRecord{74, 7};  // columns 75-81: where the next message goes
inline constexpr RecordField kMessageEndRecord{81, 7};     // columns 82-88: the last record of the file
inline constexpr RecordField kMaximumMessages{88, 7};      // columns 89-95
inline constexpr RecordField kNodeCount{126, 2};           // columns 127-128: tasks sharing the file
}  // namespace CheckpointLayout

// The node records (records 2 to 1+nodes, the nodes counted in the
// checkpoint's columns 127-128): one a node of the board, rewritten by the
// board at each log-on and when it recycles after a call.
namespace NodeLayout {
inline constexpr int kFirstNodeRecord = 2;
inline constexpr RecordField kActivity{56, 1};    // column 57
inline constexpr char kCallerOn = 'A';            // a caller is on (or the board stopped during a call)
inline constexpr char kIdle = 'I';
}  // namespace NodeLayout

// A message header record: fourteen fields, left-aligned and blank-filled.
namespace HeaderLayout {
inline constexpr RecordField kStatus{0, 1};         // "*" private
inline constexpr RecordField kNumber{1, 4};         // message number
inline constexpr RecordField kFromName{5, 31};
inline constexpr RecordField kToName{36, 22};
inline constexpr RecordField kTime{58, 8};          // HH:MM:SS; "." in sixth place once exported
inline constexpr RecordField kTimeDateGap{66, 1};    // a blank between time and date
inline constexpr RecordField kDate{67, 8};          // MM-DD-YY
inline constexpr RecordField kSubject{75, 25};      // netmail: the destination address
inline constexpr RecordField kPassword{100, 15};    // "^READ^" private, "^KILL^", "!xxx", blank none
inline constexpr RecordField kActiveFlag{115, 1};   // E1h active, E2h killed
inline constexpr RecordField kRecordCount{116, 4};  // records of the message, header included
inline constexpr RecordField kReadSecurity{120, 2};  // minimum security to read, binary; blanks no limit
inline constexpr RecordField kFirstReadDate{122, 3}; // when the addressee first read it: month, day, year
inline constexpr RecordField kFirstReadTime{125, 3}; // ... and hour, minute, second; blanks or NULs not yet

// The fields in record order, each bound to its member of the message
// header: msgbase/message_header.h.


inline constexpr char kActive = '\xE1';
inline constexpr char kKilled = '\xE2';
inline constexpr char kExportMark = '.';
inline constexpr size_t kExportMarkPosition = 5;  // within the time field
inline constexpr char kLineEnd = '\xE3';          // ends each line of text records
}  // namespace HeaderLayout
