// Small helpers for writing checks: the error number a call fails with, a
// byte string shown readably in a failure message, a file's whole content,
// a text's CR-ended lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/failure.h"
#include "support/whole_file.h"

// The error number of the failure that call throws; 0 when it throws none.
template <typename Call>
int failureOf(Call call) {
  try {
    call();
  } catch (const Failure& failure) {
    return failure.errorNumber;
  }
  return 0;
}

// The bytes in double quotes, everything but printable ASCII as \xHH.
std::string shown(std::string_view bytes);

// The lines of a text whose every line ends in CR (FidoNet's line end);
// a last line without one fails the check.
std::vector<std::string> linesOf(const std::string& text);
