# What lies beside the executables in the build folder, and what
# `cmake --install build --prefix DIR` (and the Debian package, with DIR = /usr) lays out,
# the layout of a system installation (base/ProgramFiles.h):
#
#   DIR/bin/approxia, DIR/bin/approxia-fit          the two programs
#   DIR/lib/ARCH/approxia/approxia-fit-graph.so     the graph export of approxia-fit (--gif),
#                                                   ARCH the multiarch name (x86_64-linux-gnu)
#   DIR/share/approxia/Approxia.htm                 the help page that F1 opens
#   DIR/share/approxia/examples/                    the example data files, copied on the
#                                                   first run into the user's
#                                                   $XDG_DATA_HOME/approxia/examples, where
#                                                   the file browser starts
#   DIR/share/applications/approxia.desktop         the desktop entry, Exec = DIR/bin/approxia %f,
#                                                   offered for plain text files
#   DIR/share/icons/hicolor/scalable/apps/approxia.svg
#   DIR/share/metainfo/invalid.approxia.Approxia.metainfo.xml   the AppStream description
#   DIR/share/man/man1/approxia.1.gz, approxia-fit.1.gz
#   DIR/share/doc/approxia/copyright, changelog.gz
#
# In the build folder everything the programs use lies beside them. Installed, the
# settings file approxia.ini lives in the user's $XDG_CONFIG_HOME/approxia
# (app/ProgramPlace.h).

include(GNUInstallDirs)

set(APPROXIA_DATA_DESTINATION "${CMAKE_INSTALL_DATADIR}/approxia")
# The module is the program's own, found by its path relative to the executables, in
# the private folder of the multiarch library folder.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(APPROXIA_MODULE_DESTINATION "lib/${CMAKE_LIBRARY_ARCHITECTURE}/approxia")
else()
  set(APPROXIA_MODULE_DESTINATION "lib/approxia")
endif()
target_compile_definitions(approxia_base PRIVATE APPROXIA_MODULE_FOLDER="${APPROXIA_MODULE_DESTINATION}")
set(APPROXIA_METAINFO_ID "invalid.approxia.Approxia")

# approxia_beside_executables(TARGET DESTINATION DIR FILE...): copies the files into the
# build folder's root, next to the freshly built executables, whenever a source file
# changes (the target is part of ALL), and installs them into DIR.
function(approxia_beside_executables target)
  cmake_parse_arguments(B "" "DESTINATION" "" ${ARGN})
  set(copies "")
  foreach(file IN LISTS B_UNPARSED_ARGUMENTS)
    get_filename_component(source "${file}" ABSOLUTE)
    get_filename_component(name "${file}" NAME)
    add_custom_command(
      OUTPUT "${CMAKE_BINARY_DIR}/${name}"
      COMMAND "${CMAKE_COMMAND}" -E copy "${source}" "${CMAKE_BINARY_DIR}/${name}"
      DEPENDS "${source}"
      COMMENT "Copying ${name} beside the executables"
      VERBATIM)
    list(APPEND copies "${CMAKE_BINARY_DIR}/${name}")
    install(FILES "${source}" DESTINATION "${B_DESTINATION}")
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${copies})
endfunction()

# The desktop entry and the manual pages name the installed files by their full paths,
# which are known only when installing (`--prefix` may differ from the configured
# prefix); the manual pages go compressed, as Debian has them.
install(CODE "set(APPROXIA_SOURCE \"${CMAKE_CURRENT_LIST_DIR}\")
set(APPROXIA_STAGING \"${CMAKE_BINARY_DIR}/install-texts\")
set(APPROXIA_VERSION \"${PROJECT_VERSION}\")
set(APPROXIA_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
set(APPROXIA_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
set(APPROXIA_MANDIR \"${CMAKE_INSTALL_MANDIR}\")
set(APPROXIA_METAINFO_ID \"${APPROXIA_METAINFO_ID}\")")
install(CODE [[
  get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
  set(APPROXIA_EXECUTABLE "${prefix}/${APPROXIA_BINDIR}/approxia")
  set(APPROXIA_ICON "${prefix}/${APPROXIA_DATADIR}/icons/hicolor/scalable/apps/approxia.svg")
  set(APPROXIA_DATA "${prefix}/${APPROXIA_DATADIR}/approxia")
  # One folder per destination, so that installations running at once (a package being
  # made beside `cmake --install`) do not take each other's texts.
  string(MD5 destination "$ENV{DESTDIR}|${prefix}")
  set(APPROXIA_STAGING "${APPROXIA_STAGING}/${destination}")
  file(MAKE_DIRECTORY "${APPROXIA_STAGING}")
  function(approxia_configure template output)
    file(READ "${APPROXIA_SOURCE}/${template}" text)
    string(CONFIGURE "${text}" text @ONLY)
    file(WRITE "${APPROXIA_STAGING}/${output}" "${text}")
  endfunction()
  approxia_configure(approxia.desktop.in approxia.desktop)
  file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${APPROXIA_DATADIR}/applications"
       TYPE FILE FILES "${APPROXIA_STAGING}/approxia.desktop")
  approxia_configure(approxia.metainfo.xml.in "${APPROXIA_METAINFO_ID}.metainfo.xml")
  file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${APPROXIA_DATADIR}/metainfo"
       TYPE FILE FILES "${APPROXIA_STAGING}/${APPROXIA_METAINFO_ID}.metainfo.xml")
  set(pages "")
  foreach(page IN ITEMS approxia.1 approxia-fit.1)
    approxia_configure("man/${page}" "${page}")
    execute_process(COMMAND gzip -9nf "${APPROXIA_STAGING}/${page}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "gzip could not compress the manual page ${page}")
    endif()
    list(APPEND pages "${APPROXIA_STAGING}/${page}.gz")
  endforeach()
  file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${APPROXIA_MANDIR}/man1" TYPE FILE FILES ${pages})
  execute_process(COMMAND gzip -9nc "${APPROXIA_SOURCE}/changelog"
                  OUTPUT_FILE "${APPROXIA_STAGING}/changelog.gz" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip could not compress the change log")
  endif()
  file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${APPROXIA_DATADIR}/doc/approxia" TYPE FILE
       FILES "${APPROXIA_SOURCE}/copyright" "${APPROXIA_STAGING}/changelog.gz")
  file(REMOVE_RECURSE "${APPROXIA_STAGING}")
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
    install(TARGETS approxia-fit-graph LIBRARY DESTINATION "${APPROXIA_MODULE_DESTINATION}")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL approxia_install_programs)

include("${CMAKE_CURRENT_LIST_DIR}/Package.cmake")
