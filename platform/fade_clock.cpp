// The arithmetic of a palette fade's steps.
#include "platform/fade_clock.h"

int fade_step_at(int tick, int speed)
{
    return tick * speed / 2;
}

int fade_next_change(int tick, int speed)
{
    int step = fade_step_at(tick, speed);
    while (fade_step_at(tick + 1, speed) == step)
        tick++;
    return tick + 1;
}
