/*
 * Raises each failure as a C++ exception carrying number and context.
 */
#include "common/failure.h"

void fail(int16_t errorNumber, const std::string& context) {
  throw Failure(errorNumber, context);
}
