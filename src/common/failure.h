// A failure: the error number that the reports show, and for the developer
// the context in which it happened. Thrown from where it happens and caught
// only by the run sequence, which hands the number to the handler of the
// failure stage in force.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

struct Failure : std::runtime_error {
  Failure(int16_t number, const std::string& context)
      : std::runtime_error(context), errorNumber(number) {}
  int16_t errorNumber;
};

// Throws a Failure with the error number and a developer's context.
[[noreturn]] void fail(int16_t errorNumber, const std::string& context);
