// Sound set-up: digital sound for the samples and MIDI for the music.
//
// The music is played by the library's software synthesiser (DIGMID) from
// the patch set beside the executable. That synthesiser borrows voices from
// the digital output, so on a machine with no usable digital output the
// plain install_sound() call fails ("Insufficient digital voices
// available") only because the patch set is there; without the patch set
// the same machine installs no drivers and succeeds. A missing sound device
// is not an error of the game: it then runs silently. A device that is
// named in the library's configuration and cannot be opened still is.
#include "shell/sound_setup.h"

#include <allegro.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Prints the sound error text with the library's error text and ends the
// process with status 1 (the library's own exit handler shuts it down).
static void sound_failure(const char *error_text)
{
    printf("\nErro ao inicializar placa de som. \n%s\n\n", error_text);
    fflush(stdout);
    exit(1);
}

// Installs digital sound and MIDI. When that fails, installs digital
// sound alone to tell the two cases apart: if that succeeds with no
// digital output, the machine simply has no sound device and the game goes
// on silently; otherwise a real device failed, and the error of the first
// attempt (the one that names the device the game asked for) is shown.
void install_game_sound()
{
    if (install_sound(DIGI_AUTODETECT, MIDI_AUTODETECT, "") == 0)
        return;

    char first_error[ALLEGRO_ERROR_SIZE];
    strncpy(first_error, allegro_error, sizeof first_error - 1);
    first_error[sizeof first_error - 1] = 0;

    if (install_sound(DIGI_AUTODETECT, MIDI_NONE, "") == 0) {
        if (digi_card == DIGI_NONE)
            return;          // no sound device: play on in silence
        // Digital sound works, so it was the MIDI device that failed.
        remove_sound();
    }
    sound_failure(first_error);
}
