// A new message laid out as the board writes one.
#include "msgbase/new_message.h"

#include <algorithm>
#include <ctime>

#include "common/text.h"
#include "msgbase/record_layout.h"

namespace {

constexpr std::string_view kPrivateStatus = "*";
constexpr std::string_view kPrivatePassword = "^READ^";  // what the board checks for a private message
constexpr std::string_view kNoSecurityLimit = "  ";     // columns 121-122 of a new message
constexpr std::string_view kNotYetRead = "   ";          // columns 123-125 and 126-128

// Text into a field of a record filled with blanks, cut at the field's width.
void putText(char* record, const RecordField& field, std::string_view text) {
  std::copy_n(text.data(), std::min(text.size(), field.width), record + field.offset);
}

// A name into its field as the board stores names: in upper case.
void putUpperCase(char* record, const RecordField& field, std::string_view name) {
  char* out = record + field.offset;
  for (char c : name.substr(0, field.width)) *out++ = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The new message's header record into the 128 bytes at record: its
// fields as the board fills them in for a new message (no security limit,
// not yet read), with the export mark (msgbase/export_mark.h) when it
// carries one: "." in the time, "*" after the whole subject's last
// non-blank character, cut off with the subject at the field's width.
void putNewHeader(const NewMessage& message, int number, std::string_view recordCount, char* record) {
  using namespace HeaderLayout;
  std::fill_n(record, kRecordSize, ' ');
  if (message.privateMessage) putText(record, kStatus, kPrivateStatus);
  putText(record, kNumber, std::to_string(number));
  putUpperCase(record, kFromName, message.fromName);
  putUpperCase(record, kToName, message.toName);
  putText(record, kTime, message.when.time);
  putText(record, kDate, message.when.date);
  if (message.privateMessage) putText(record, kPassword, kPrivatePassword);
  record[kActiveFlag.offset] = kActive;
  putText(record, kRecordCount, recordCount);
  putText(record, kReadSecurity, kNoSecurityLimit);
  putText(record, kFirstReadDate, kNotYetRead);
  putText(record, kFirstReadTime, kNotYetRead);
  if (!message.exportMark) {
    putText(record, kSubject, message.subject);
    return;
  }
  record[kTime.offset + kExportMarkPosition] = kExportMark;
  std::string_view subject = trimTrailingBlanks(message.subject);
  putText(record, kSubject, subject);
  if (subject.size() < kSubject.width) record[kSubject.offset + subject.size()] = '*';
}

}  // namespace

PostingTime localPostingTime() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char time[16];
  char date[16];
  std::strftime(time, sizeof time, "%H:%M:%S", &local);
  std::strftime(date, sizeof date, "%m-%d-%y", &local);
  return {time, date};
}

std::string messageRecords(const NewMessage& message, int number) {
  std::string records;
  appendMessageRecords(message, number, records);
  return records;
}

void appendMessageRecords(const NewMessage& message, int number, std::string& out) {
  size_t textBytes = 0;
  for (const std::string& line : message.textLines) textBytes += line.size() + 1;
  size_t textRecords = (textBytes + kRecordSize - 1) / kRecordSize;
  NumberText count(static_cast<int>(1 + textRecords));
  if (count.text().size() > HeaderLayout::kRecordCount.width)
    throw AppendRefusal(AppendRefusal::Kind::kTooLong, "the message has more records than its header can count");

  // The header record, then the text's lines, the last record filled with blanks.
  size_t start = out.size();
  out.resize(start + (1 + textRecords) * kRecordSize, ' ');
  char* records = out.data() + start;
  putNewHeader(message, number, count.text(), records);
  char* text = records + kRecordSize;
  for (const std::string& line : message.textLines) {
    text = std::copy(line.begin(), line.end(), text);
    *text++ = HeaderLayout::kLineEnd;
  }
}
