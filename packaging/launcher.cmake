# Run by `cmake --install`: writes the launcher with the paths of the
# install prefix in force then (so `--prefix` is honoured), each in single
# quotes for the shell, with any single quote in them spelt '\''.
function(zentova_shell_quote out text)
  string(REPLACE "'" "'\\''" text "${text}")
  set(${out} "'${text}'" PARENT_SCOPE)
endfunction()

zentova_shell_quote(ZENTOVA_DATA_DIR_QUOTED "${CMAKE_INSTALL_PREFIX}/share/games/zentova")
zentova_shell_quote(ZENTOVA_PROGRAM_QUOTED "${CMAKE_INSTALL_PREFIX}/lib/games/zentova/zentova")
configure_file("${ZENTOVA_LAUNCHER_TEMPLATE}" "${ZENTOVA_LAUNCHER}" @ONLY)
