// The arithmetic of a palette fade's steps, apart from any real waiting.
#pragma once

// A fade blends the two palettes in this many steps; step 64 is the end.
const int FADE_STEPS = 64;

// The step of the fade shown from tick `tick` (0 = the start) of the 70 Hz
// step clock, at speed `speed`: as in the library's own fades, half a step
// per tick at speed 1, so a fade lasts 128 / speed ticks.
int fade_step_at(int tick, int speed);

// The first tick after `tick` that shows another step: the tick the fade
// sleeps to, so that no palette is set twice.
int fade_next_change(int tick, int speed);
