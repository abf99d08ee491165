# The patch set for the library's software synthesiser (DIGMID): only the
# instruments and drums that the game's MIDI pieces use, taken from
# Debian's TimGM6mb General MIDI SoundFont with the library's pat2dat, and
# put beside the executable, where the library looks for patches.dat with
# no configuration. The SoundFont's licence terms go with it.
set(ZENTOVA_SOUNDFONT /usr/share/sounds/sf2/TimGM6mb.sf2 CACHE FILEPATH
    "General MIDI SoundFont the patch set is made from")
set(ZENTOVA_SOUNDFONT_COPYRIGHT /usr/share/doc/timgm6mb-soundfont/copyright)
find_program(PAT2DAT pat2dat)
if(NOT PAT2DAT)
  message(FATAL_ERROR "pat2dat not found: it comes with the Allegro 4 development package (liballegro4-dev)")
endif()
# pat2dat stamps the index with the time it ran; this sets it from
# SOURCE_DATE_EPOCH when the build has one (the package build takes it
# from debian/changelog), so the patch set is the same on every build.
add_executable(patches_date ${CMAKE_CURRENT_SOURCE_DIR}/patches_date.cpp)

add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/patches.dat
  COMMAND ${CMAKE_COMMAND} -E remove -f ${CMAKE_BINARY_DIR}/patches.dat
  COMMAND ${PAT2DAT} -o ${CMAKE_BINARY_DIR}/patches.dat ${ZENTOVA_SOUNDFONT}
          ${CMAKE_BINARY_DIR}/game.mid ${CMAKE_BINARY_DIR}/menu.mid
          ${CMAKE_BINARY_DIR}/game2.mid ${CMAKE_BINARY_DIR}/game3.mid > /dev/null
  COMMAND patches_date ${CMAKE_BINARY_DIR}/patches.dat
  DEPENDS patches_date ${CMAKE_BINARY_DIR}/game.mid ${CMAKE_BINARY_DIR}/menu.mid
          ${CMAKE_BINARY_DIR}/game2.mid ${CMAKE_BINARY_DIR}/game3.mid ${ZENTOVA_SOUNDFONT}
  COMMENT "Building patches.dat from the SoundFont")

add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/patches-COPYING
  COMMAND cat ${ZENTOVA_SOUNDFONT_COPYRIGHT} /usr/share/common-licenses/GPL-2 > ${CMAKE_BINARY_DIR}/patches-COPYING
  DEPENDS ${ZENTOVA_SOUNDFONT_COPYRIGHT} /usr/share/common-licenses/GPL-2
  COMMENT "Copying the SoundFont's licence terms")

add_custom_target(patch_set ALL
  DEPENDS ${CMAKE_BINARY_DIR}/patches.dat ${CMAKE_BINARY_DIR}/patches-COPYING)
add_dependencies(patch_set game_data)
