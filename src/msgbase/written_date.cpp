// Reading a packed message's date string into the board's time and date.
#include "msgbase/written_date.h"

#include <array>
#include <cstddef>
#include <vector>

namespace {

constexpr std::array<std::string_view, 12> kMonthNames = {"jan", "feb", "mar", "apr", "may", "jun",
                                                          "jul", "aug", "sep", "oct", "nov", "dec"};
constexpr std::array<std::string_view, 7> kWeekdayNames = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};

char lowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameLetters(std::string_view word, std::string_view lowerName) {
  if (word.size() != lowerName.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (lowerCase(word[i]) != lowerName[i]) return false;
  return true;
}

// The month 1..12 of a three-letter name, any case; 0 for anything else.
int monthOf(std::string_view word) {
  for (size_t i = 0; i < kMonthNames.size(); ++i)
    if (sameLetters(word, kMonthNames[i])) return static_cast<int>(i) + 1;
  return 0;
}

bool isWeekday(std::string_view word) {
  for (std::string_view name : kWeekdayNames)
    if (sameLetters(word, name)) return true;
  return false;
}

// The value of one to maxDigits decimal digits; -1 for anything else.
int digitsValue(std::string_view word, size_t maxDigits) {
  if (word.empty() || word.size() > maxDigits) return -1;
  int value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The words of the date string, split at blanks; a NUL ends it.
std::vector<std::string_view> words(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::vector<std::string_view> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t start = text.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    at = end;
  }
  return out;
}

int daysInMonth(int month, int twoDigitYear) {
  constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int year = twoDigitYear >= 80 ? 1900 + twoDigitYear : 2000 + twoDigitYear;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[static_cast<size_t>(month - 1)];
}

// "HH:MM" or "HH:MM:SS" into its three numbers; false when it is no time of day.
bool readTimeOfDay(std::string_view word, int& hour, int& minute, int& second) {
  size_t firstColon = word.find(':');
  if (firstColon == std::string_view::npos) return false;
  std::string_view rest = word.substr(firstColon + 1);
  size_t secondColon = rest.find(':');
  hour = digitsValue(word.substr(0, firstColon), 2);
  minute = digitsValue(rest.substr(0, secondColon), 2);
  second = secondColon == std::string_view::npos ? 0 : digitsValue(rest.substr(secondColon + 1), 2);
  if (secondColon == std::string_view::npos && rest.size() != 2) return false;
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

void appendTwoDigits(std::string& out, int value) {
  out += static_cast<char>('0' + value / 10);
  out += static_cast<char>('0' + value % 10);
}

}  // namespace

std::optional<PostingTime> writtenPostingTime(std::string_view dateTime) {
  std::vector<std::string_view> parts = words(dateTime);
  if (parts.size() == 5 && isWeekday(parts[0])) parts.erase(parts.begin());
  if (parts.size() != 4) return std::nullopt;
  int day = digitsValue(parts[0], 2);
  int month = monthOf(parts[1]);
  int year = parts[2].size() == 2 ? digitsValue(parts[2], 2) : -1;
  int hour = 0, minute = 0, second = 0;
  if (day < 1 || month == 0 || year < 0 || !readTimeOfDay(parts[3], hour, minute, second)) return std::nullopt;
  if (day > daysInMonth(month, year)) return std::nullopt;
  PostingTime when;
  appendTwoDigits(when.time, hour);
  when.time += ':';
  appendTwoDigits(when.time, minute);
  when.time += ':';
  appendTwoDigits(when.time, second);
  appendTwoDigits(when.date, month);
  when.date += '-';
  appendTwoDigits(when.date, day);
  when.date += '-';
  appendTwoDigits(when.date, year);
  return when;
}

PostingTime writtenPostingTime(std::string_view dateTime, const PostingTime& fallback) {
  std::optional<PostingTime> written = writtenPostingTime(dateTime);
  return written ? *written : fallback;
}
