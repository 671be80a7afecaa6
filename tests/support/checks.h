// Small helpers for writing checks: the error number a call fails with, a
// byte string shown readably in a failure message, a file's whole content.
#pragma once

#include <string>
#include <string_view>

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
