// The one walk over the events of a MIDI track, read as the library's
// player reads them: a variable-length time before every event, running
// status only after a channel message, system exclusive and meta events
// with a variable-length size. The check of data.dat and the tests read
// music through here. Header only: the whole-program tests do not link
// the game.
#pragma once

#include <cstdint>

// A cursor over one track: bytes[pos..end) are left to read.
struct midi_track_walk {
    const unsigned char *bytes;
    long pos;
    long end;
    int running_status;
};

// One event as read: its time since the event before, its status (running
// status applied, running set), the meta kind of a 0xFF event, and its
// data: the one or two bytes of a channel message, the contents of the
// others.
struct midi_event {
    uint32_t delta;
    int status;
    bool running;
    int meta_type;
    const unsigned char *data;
    long length;
};

// What the walk found next; all but MIDI_EVENT end the walk.
enum midi_step {
    MIDI_EVENT,
    MIDI_NO_MORE,            // the track's bytes are all read
    MIDI_BROKEN_TIME,        // the time runs past the track or over four bytes
    MIDI_NO_STATUS,          // data before any channel message
    MIDI_CUT_CHANNEL,        // a channel message runs past the track
    MIDI_BROKEN_SYSEX,       // a system exclusive size broken or past the track
    MIDI_CUT_META,           // the track ends on a meta event's status
    MIDI_BROKEN_META,        // a meta event's size broken or past the track
    MIDI_SYSTEM_EVENT        // 0xF1..0xFE, which do not belong in a file
};

inline midi_track_walk midi_walk(const unsigned char *bytes, long length)
{
    return { bytes, 0, bytes ? length : 0, 0 };
}

// Reads a variable-length number of at most four bytes; false when it runs
// past the track or is longer.
inline bool read_midi_number(midi_track_walk &t, uint32_t &value)
{
    value = 0;
    for (int i = 0; i < 4; i++) {
        if (t.end - t.pos < 1)
            return false;
        int b = t.bytes[t.pos++];
        value = (value << 7) | (b & 0x7f);
        if (!(b & 0x80))
            return true;
    }
    return false;
}

// Bytes of data after the status of a channel message.
inline int midi_channel_data_bytes(int status)
{
    return (status >> 4) == 0xc || (status >> 4) == 0xd ? 1 : 2;
}

// Reads the next event of the track into e and moves past it.
inline midi_step next_midi_event(midi_track_walk &t, midi_event &e)
{
    if (t.end - t.pos <= 0)
        return MIDI_NO_MORE;
    if (!read_midi_number(t, e.delta) || t.end - t.pos < 1)
        return MIDI_BROKEN_TIME;
    int status = t.bytes[t.pos++];
    e.running = status < 0x80;
    if (status < 0x80) {
        if (!t.running_status)
            return MIDI_NO_STATUS;
        t.pos--;
        status = t.running_status;
    }
    e.status = status;
    e.meta_type = -1;
    uint32_t length;
    if (status < 0xf0) {
        t.running_status = status;
        e.length = midi_channel_data_bytes(status);
        if (t.end - t.pos < e.length)
            return MIDI_CUT_CHANNEL;
    }
    else if (status == 0xf0 || status == 0xf7) {
        if (!read_midi_number(t, length) || (int64_t)length > t.end - t.pos)
            return MIDI_BROKEN_SYSEX;
        e.length = (long)length;
    }
    else if (status == 0xff) {
        if (t.end - t.pos < 1)
            return MIDI_CUT_META;
        e.meta_type = t.bytes[t.pos++];
        if (!read_midi_number(t, length) || (int64_t)length > t.end - t.pos)
            return MIDI_BROKEN_META;
        e.length = (long)length;
    }
    else {
        return MIDI_SYSTEM_EVENT;
    }
    e.data = t.bytes + t.pos;
    t.pos += e.length;
    return MIDI_EVENT;
}
