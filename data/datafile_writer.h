// Writes the library's datafile format (unpacked) through its packfile
// functions, and turns pictures, fonts, music and samples into the bytes
// of their datafile objects.
#pragma once

#include <allegro.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/sound_data.h"

// One object of a datafile: its kind (DAT_ID), its NAME property and the
// bytes of its contents.
struct datafile_object {
    int type;
    std::string name;
    std::vector<uint8_t> data;
};

std::vector<uint8_t> bitmap_object(BITMAP *bmp);        // 8-bit bitmaps only
std::vector<uint8_t> palette_object(const RGB *pal);
std::vector<uint8_t> font_object(FONT *font);            // single-colour fonts only
std::vector<uint8_t> midi_object(const std::vector<uint8_t> &smf);
std::vector<uint8_t> sample_object(const sample_data &sample);
// A nested datafile ("FILE") holding objects, as a datafile holds them.
std::vector<uint8_t> nested_file_object(const std::vector<datafile_object> &objects);

// Writes the objects in order as an unpacked datafile; 0 on success.
int write_datafile(const char *path, const std::vector<datafile_object> &objects);
// Writes bytes to a file as they are; 0 on success.
int write_file_bytes(const char *path, const std::vector<uint8_t> &bytes);
