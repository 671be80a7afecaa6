#include <gtest/gtest.h>
#include "common/number.h"
TEST(Number, Placeholder) { EXPECT_EQ(numberFromText("12"), 12); }
