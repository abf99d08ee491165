#include <gtest/gtest.h>

#include "common/random.h"

// The generator's fixed sequence from start-up: the well-known values of
// this linear congruential generator with seed 1.
TEST(Random, FixedSequenceFromStart)
{
    random_restart();
    const int expected[] = { 41, 18467, 6334, 26500, 19169, 15724, 11478, 29358 };
    for (int value : expected)
        EXPECT_EQ(random_next(), value);
}
