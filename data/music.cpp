// Placeholder music: one short phrase each, until the real themes land.
#include "data/sound_data.h"

// Builds one-track MIDI files in memory: the events are gathered first, because the track header
// must carry their byte count, high byte first.
static void put32(std::vector<uint8_t> &v, uint32_t x)
{
    for (int s = 24; s >= 0; s -= 8)
        v.push_back((uint8_t)(x >> s));
}

static std::vector<uint8_t> phrase(int program, int base)
{
    std::vector<uint8_t> trk = { 0x00, 0xC0, (uint8_t)program };
    for (int i = 0; i < 8; i++) {
        // Runs the four-note pattern twice: base 60 gives 60, 64, 68, 72. A base above 115 would
        // overflow MIDI's 7-bit note range.
        int note = base + (i % 4) * 4;
        uint8_t on[] = { 0x00, 0x90, (uint8_t)note, 100 };
        // The delay 0x83 0x60 is 3 * 128 + 96 = 480 ticks, one quarter note at the header's
        // division, 0x01E0.
        uint8_t off[] = { 0x83, 0x60, 0x80, (uint8_t)note, 0 };
        trk.insert(trk.end(), on, on + 4);
        trk.insert(trk.end(), off, off + 5);
    }
    uint8_t end[] = { 0x00, 0xFF, 0x2F, 0x00 };
    trk.insert(trk.end(), end, end + 4);

    std::vector<uint8_t> smf = { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0x01, 0xE0 };
    const uint8_t mtrk[] = { 'M', 'T', 'r', 'k' };
    smf.insert(smf.end(), mtrk, mtrk + 4);
    put32(smf, (uint32_t)trk.size());
    smf.insert(smf.end(), trk.begin(), trk.end());
    return smf;
}

std::vector<uint8_t> make_game_music() { return phrase(0, 60); }
std::vector<uint8_t> make_menu_music() { return phrase(0, 64); }
