// The game's music and samples, made from note data and synthesis code.
#pragma once

#include <cstdint>
#include <vector>

// Standard MIDI File bytes (format 1), General MIDI.
std::vector<uint8_t> make_game_music();    // loops without a seam
std::vector<uint8_t> make_menu_music();    // plays once

// A mono sample: signed 16-bit frames at freq Hz.
struct sample_data {
    int freq;
    std::vector<int16_t> frames;
};

sample_data make_match_sample();
sample_data make_move_sample();
