// The checks of the music of data.dat: every event of every track before
// loading, and after loading that the game music takes some time.
#include "datafile/reader.h"

#include "common/midi_events.h"

// Walks the events of one MIDI track as the library's player will: every
// event and its data inside the track, data bytes below 128, running
// status only after a channel message, and the end-of-track event as the
// very last thing. The player trusts all of this and reads past the track
// or indexes its note tables with the data bytes otherwise.
static bool check_midi_track(const datafile_reader &r, std::string &why, const std::string &where)
{
    std::string what = "MIDI track";
    midi_track_walk t = { r.bytes, r.pos, r.end, 0 };
    midi_event e;
    for (;;) {
        switch (next_midi_event(t, e)) {
        case MIDI_EVENT:
            break;
        case MIDI_NO_MORE:
            return fail(why, where, what + " has no end-of-track event");
        case MIDI_BROKEN_TIME:
            return fail(why, where, what + " has a broken event time");
        case MIDI_NO_STATUS:
            return fail(why, where, what + " has data without a status byte");
        case MIDI_CUT_CHANNEL:
            return fail(why, where, what + " ends inside an event");
        case MIDI_BROKEN_SYSEX:
            return fail(why, where, what + " has a broken system exclusive event");
        case MIDI_CUT_META:
            return fail(why, where, what + " ends inside a meta event");
        case MIDI_BROKEN_META:
            return fail(why, where, what + " has a broken meta event");
        case MIDI_SYSTEM_EVENT:
            return fail(why, where, what + " has a system event that does not belong in a file");
        }
        if (e.status < 0xf0) {
            for (long i = 0; i < e.length; i++)
                if (e.data[i] >= 0x80)
                    return fail(why, where, what + " has a data byte above 127");
        }
        else if (e.meta_type == 0x51 && e.length < 3) {
            return fail(why, where, what + " has a short tempo event");
        }
        else if (e.meta_type == 0x2f) {
            if (t.end - t.pos != 0)
                return fail(why, where, what + " goes on after its end-of-track event");
            return true;
        }
    }
}

// Checks a MIDI object: divisions, then 32 tracks each with its length
// and events.
bool check_midi_contents(datafile_reader &r, std::string &why, const std::string &where)
{
    if (!need(r, 2, why, where, "MIDI header"))
        return false;
    if (read_u16(r) == 0)
        return fail(why, where, "MIDI data has no beat divisions");
    for (int track = 0; track < MIDI_TRACKS; track++) {
        if (!need(r, 4, why, where, "MIDI track length"))
            return false;
        int32_t length = (int32_t)read_u32(r);
        if (length < 0)
            return fail(why, where, "MIDI track " + std::to_string(track) + " has a negative length");
        if (!need(r, length, why, where, "MIDI track"))
            return false;
        datafile_reader events = { r.bytes, r.pos, r.pos + (long)length };
        if (length > 0 && !check_midi_track(events, why, where + " track " + std::to_string(track)))
            return false;
        r.pos += (long)length;
    }
    if (bytes_left(r) != 0)
        return fail(why, where, "MIDI data is followed by " + std::to_string(bytes_left(r)) + " stray bytes");
    return true;
}

// True when some event of the piece comes after a pause: a piece that
// takes no time at all makes the library's player, when looped, start it
// over and over inside its timer handler without ever returning, which
// stops the music thread for good and with it the program's exit. The
// events were checked before loading; the walk stops at any it cannot read.
bool midi_takes_time(const MIDI *midi)
{
    for (int track = 0; track < MIDI_TRACKS; track++) {
        midi_track_walk t = midi_walk(midi->track[track].data, midi->track[track].len);
        midi_event e;
        for (;;) {
            midi_step step = next_midi_event(t, e);
            if (step == MIDI_NO_MORE || step == MIDI_BROKEN_TIME)
                break;
            if (e.delta > 0)
                return true;
            if (step != MIDI_EVENT)
                break;
        }
    }
    return false;
}
