# What lies beside the executables and what `cmake --install build --prefix DIR` lays out:
#
#   DIR/bin/approxia, DIR/bin/approxia-fit      the two programs
#   DIR/bin/approxia-fit-graph.so               the graph export of approxia-fit (--gif)
#   DIR/bin/Approxia.htm                        the help page that F1 opens
#   DIR/bin/*.dat, DIR/bin/*.txt                the example data files, where the file
#                                               browser starts on the first run
#   DIR/share/applications/approxia.desktop     the desktop entry, Exec = DIR/bin/approxia %f,
#                                               offered for plain text files
#   DIR/share/icons/hicolor/scalable/apps/approxia.svg
#
# The settings file approxia.ini is written beside the executable, so DIR/bin must stay
# writable for the user who runs the program.

include(GNUInstallDirs)

# approxia_beside_executables(TARGET FILE...): copies the files into the build folder's
# root, next to the freshly built executables, whenever a source file changes (the target
# is part of ALL), and installs them next to the installed executables.
function(approxia_beside_executables target)
  set(copies "")
  foreach(file IN LISTS ARGN)
    get_filename_component(source "${file}" ABSOLUTE)
    get_filename_component(name "${file}" NAME)
    add_custom_command(
      OUTPUT "${CMAKE_BINARY_DIR}/${name}"
      COMMAND "${CMAKE_COMMAND}" -E copy "${source}" "${CMAKE_BINARY_DIR}/${name}"
      DEPENDS "${source}"
      COMMENT "Copying ${name} beside the executables"
      VERBATIM)
    list(APPEND copies "${CMAKE_BINARY_DIR}/${name}")
    install(FILES "${source}" DESTINATION "${CMAKE_INSTALL_BINDIR}")
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${copies})
endfunction()

# The desktop entry names the installed executable and icon by their full paths, which
# are known only when installing (`--prefix` may differ from the configured prefix).
install(CODE "set(APPROXIA_DESKTOP_TEMPLATE \"${CMAKE_CURRENT_LIST_DIR}/approxia.desktop.in\")
set(APPROXIA_DESKTOP_ENTRY \"${CMAKE_BINARY_DIR}/approxia.desktop\")
set(APPROXIA_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
set(APPROXIA_DATADIR \"${CMAKE_INSTALL_DATADIR}\")")
install(CODE [[
  get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
  set(APPROXIA_EXECUTABLE "${prefix}/${APPROXIA_BINDIR}/approxia")
  set(APPROXIA_ICON "${prefix}/${APPROXIA_DATADIR}/icons/hicolor/scalable/apps/approxia.svg")
  file(READ "${APPROXIA_DESKTOP_TEMPLATE}" entry)
  string(CONFIGURE "${entry}" entry @ONLY)
  file(WRITE "${APPROXIA_DESKTOP_ENTRY}" "${entry}")
  file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${APPROXIA_DATADIR}/applications"
       TYPE FILE FILES "${APPROXIA_DESKTOP_ENTRY}")
]])
install(FILES "${CMAKE_CURRENT_LIST_DIR}/approxia.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")

# The executables, once every directory has defined its targets.
function(approxia_install_programs)
  foreach(program IN ITEMS approxia approxia-fit)
    if(TARGET ${program})
      install(TARGETS ${program} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
    endif()
  endforeach()
  if(TARGET approxia-fit-graph)
    install(TARGETS approxia-fit-graph LIBRARY DESTINATION "${CMAKE_INSTALL_BINDIR}")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL approxia_install_programs)
