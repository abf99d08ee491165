#include "common/random.h"

#include <cstdint>

static uint32_t random_state = 1;

// Linear congruential step; the upper bits are the better ones.
int random_next()
{
    random_state = random_state * 214013u + 2531011u;
    return (int)((random_state >> 16) & 32767u);
}

void random_restart()
{
    random_state = 1;
}
