#include "echo/echomail_subject.h"

#include "common/text.h"

namespace {

constexpr char kSubjectMark = '*';  // the export mark after a subject

}  // namespace

std::string echomailSubject(std::string_view boardSubject) {
  std::string subject(trimTrailingBlanks(boardSubject));
  if (subject.size() > kBoardReplyPrefix.size() && subject.starts_with(kBoardReplyPrefix) &&
      subject.back() == kSubjectMark)
    subject.pop_back();
  return subject;
}
