// Installs digital sound and MIDI at start-up.
#pragma once

// Returns when sound is installed; on a sound failure prints the error
// text on standard output and ends the process with status 1.
void install_game_sound();
