// A new message laid out as the board writes one.
#include "msgbase/new_message.h"

#include <ctime>

#include "common/text.h"
#include "msgbase/export_mark.h"
#include "msgbase/record_layout.h"

namespace {

constexpr std::string_view kPrivateStatus = "*";
constexpr std::string_view kPrivatePassword = "^READ^";  // what the board checks for a private message
constexpr std::string_view kNoSecurityLimit = "  ";     // columns 121-122 of a new message
constexpr std::string_view kNotYetRead = "   ";          // columns 123-125 and 126-128

// Decimal number text as the board writes it: a blank, the digits.
std::string numberText(int value) { return " " + std::to_string(value); }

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
  size_t textBytes = 0;
  for (const std::string& line : message.textLines) textBytes += line.size() + 1;
  size_t textRecords = (textBytes + kRecordSize - 1) / kRecordSize;
  std::string count = numberText(static_cast<int>(1 + textRecords));
  if (count.size() > HeaderLayout::kRecordCount.width)
    throw AppendRefusal(AppendRefusal::Kind::kTooLong, "the message has more records than its header can count");

  MessageHeader header;
  header.status = message.privateMessage ? kPrivateStatus : "";
  header.number = std::to_string(number);
  header.fromName = upperCase(message.fromName);
  header.toName = upperCase(message.toName);
  header.time = message.when.time;
  header.date = message.when.date;
  header.subject = message.subject;
  header.password = message.privateMessage ? kPrivatePassword : "";
  header.activeFlag = std::string(1, HeaderLayout::kActive);
  header.recordCount = count;
  header.readSecurity = kNoSecurityLimit;
  header.firstReadDate = kNotYetRead;
  header.firstReadTime = kNotYetRead;
  if (message.exportMark) putExportMark(header);

  // The header record, then the text's lines, the last record filled with blanks.
  std::string records;
  records.reserve((1 + textRecords) * kRecordSize);
  records.resize(kRecordSize);
  putHeaderRecord(header, records.data());
  for (const std::string& line : message.textLines) {
    records += line;
    records += HeaderLayout::kLineEnd;
  }
  records.resize((1 + textRecords) * kRecordSize, ' ');
  return records;
}
