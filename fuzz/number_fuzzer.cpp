// Fuzzes the number reading of texts (numberValue, numberFromText) and the
// 16-bit sums. Any text reads as a number; only a result outside 16 bits
// fails, with overflow (error 6), and numberFromText is numberValue rounded
// half to even.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/error_number.h"
#include "common/failure.h"
#include "common/number.h"
#include "fuzz_support.h"

namespace {

// Runs the 16-bit operation; true when it failed, which only overflow may.
template <typename Operation>
bool failsWithOverflow(Operation operation) {
  try {
    operation();
    return false;
  } catch (const Failure& failure) {
    FUZZ_CHECK(failure.errorNumber == ErrorNumber::kOverflow, "a number fails only with overflow");
    return true;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  double value = numberValue(text);
  FUZZ_CHECK(!std::isnan(value), "numberValue is never NaN");

  double rounded = std::nearbyint(value);
  bool fits = rounded >= -32768.0 && rounded <= 32767.0;
  int16_t whole = 0;
  bool failed = failsWithOverflow([&] { whole = numberFromText(text); });
  FUZZ_CHECK(failed == !fits, "numberFromText fails exactly when the rounded value leaves 16 bits");
  FUZZ_CHECK(failed || whole == rounded, "numberFromText is numberValue rounded half to even");

  // A text in front of which blanks are put reads the same.
  std::string padded = "  " + std::string(text);
  FUZZ_CHECK(numberValue(padded) == value, "leading blanks are skipped");

  if (size >= 4) {
    int16_t a = static_cast<int16_t>(data[0] | data[1] << 8);
    int16_t b = static_cast<int16_t>(data[2] | data[3] << 8);
    int sum = a + b;
    int difference = a - b;
    int16_t result = 0;
    FUZZ_CHECK(failsWithOverflow([&] { result = add16(a, b); }) == (sum < -32768 || sum > 32767),
               "add16 fails exactly on overflow");
    FUZZ_CHECK(sum < -32768 || sum > 32767 || result == sum, "add16 adds");
    FUZZ_CHECK(failsWithOverflow([&] { result = sub16(a, b); }) == (difference < -32768 || difference > 32767),
               "sub16 fails exactly on overflow");
    FUZZ_CHECK(difference < -32768 || difference > 32767 || result == difference, "sub16 subtracts");
  }
  return 0;
}
