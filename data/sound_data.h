// The game's music and samples, made from note data and synthesis code.
#pragma once

#include <cstdint>
#include <vector>

// Standard MIDI File bytes (format 1), General MIDI.
std::vector<uint8_t> make_game_music();    // loops without a seam
std::vector<uint8_t> make_menu_music();    // plays once
std::vector<uint8_t> make_game_music_2();  // levels 7 to 13, loops
std::vector<uint8_t> make_game_music_3();  // levels 14 and up, loops

// A mono sample: signed 16-bit frames at freq Hz.
struct sample_data {
    int freq;
    std::vector<int16_t> frames;
};

// The pitch of the match beep and of the move click's knock, at their own
// speed (Hz).
const double MATCH_BEEP_HZ = 1568.0;
const double MOVE_KNOCK_HZ = 2793.8;

sample_data make_match_sample();
sample_data make_move_sample();

// The event sounds, in the order of DAT_EVENT_SOUNDS.
sample_data make_start_sample();
sample_data make_level_sample();
sample_data make_end_sample();
sample_data make_refused_sample();
sample_data make_menu_move_sample();
sample_data make_menu_confirm_sample();
sample_data make_big_match_sample();
