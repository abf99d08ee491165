// The game's one pseudo-random generator. Every run draws the same sequence.
#pragma once

int random_next();              // 0 .. 32767
void random_restart();          // back to the start-up state (tests, soak)
