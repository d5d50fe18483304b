/*
 * Checks that GUID equality notices a single changed bit in the very last byte.
 */
#include "base/unknown.h"

#include <gtest/gtest.h>

TEST(Guid, ComparesAllSixteenBytes) {
    GUID a = {0xFC9ABC04, 0x7EDA, 0x477B, {0x9E, 0x88, 0x28, 0xBB, 0x24, 0x29, 0x04, 0x75}};
    GUID b = a;
    EXPECT_TRUE(IsEqualGUID(a, b));
    b.Data4[7] ^= 1;
    EXPECT_FALSE(IsEqualGUID(a, b));
    EXPECT_TRUE(a != b);
}
