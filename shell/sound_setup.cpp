#include "shell/sound_setup.h"

#include <allegro.h>
#include <cstdio>
#include <cstdlib>

void install_game_sound()
{
    if (install_sound(DIGI_AUTODETECT, MIDI_AUTODETECT, "") != 0) {
        printf("\nErro ao inicializar placa de som. \n%s\n\n", allegro_error);
        fflush(stdout);
        exit(1);
    }
}
