/*
 * Checks that the system square root of 4 is exactly 2.
 */
#include "system/System.h"

#include <gtest/gtest.h>

TEST(Smoke, SquareRoot) { EXPECT_EQ(SquareRoot(4.0f), 2.0f); }
