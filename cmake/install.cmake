# Installation (`make install`, that is `cmake --install build`) and the Debian package
# (`make package`, CPack).
#
# What goes where, by install prefix:
#   <prefix>/bin/kestova
#   <prefix>/share/applications/kestova.desktop
#   <prefix>/share/icons/hicolor/<N>x<N>/apps/kestova.png
#   <prefix>/share/doc/kestova/copyright
#   the plug-in bundle Kestova.vst3 in ~/.vst3 when the prefix is inside $HOME (per user; the
#   default prefix is ~/.local), otherwise in <prefix>/lib/vst3 (/usr/local/lib/vst3, /usr/lib/vst3).
# Linux hosts look for plug-ins in ~/.vst3, /usr/local/lib/vst3 and /usr/lib/vst3 only, so a bundle
# under ~/.local/lib/vst3 would be found by none of them.
# The prefix may be given to `cmake --install --prefix`, so every path that depends on it is
# worked out when installing, not when configuring.
#
# `make uninstall` removes the files installed and then the folders the installs created, once
# they are empty (cmake/uninstall.cmake, from the record the installs keep).

if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT AND IS_ABSOLUTE "$ENV{HOME}")
  set(CMAKE_INSTALL_PREFIX "$ENV{HOME}/.local" CACHE PATH "Install prefix (per user by default)" FORCE)
endif()

# The hicolor theme's usual sizes, each drawn at its size by the program's icon generator.
set(KESTOVA_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(KESTOVA_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(icon_files "")
foreach(size IN LISTS KESTOVA_ICON_SIZES)
  set(png ${KESTOVA_ICON_DIR}/${size}x${size}/kestova.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KESTOVA_ICON_DIR}/${size}x${size}
    COMMAND kestova-icon ${png} ${size}
    DEPENDS kestova-icon
    COMMENT "Drawing the ${size}x${size} icon"
    VERBATIM)
  list(APPEND icon_files ${png})
endforeach()
add_custom_target(kestova_icons ALL DEPENDS ${icon_files})

# Install time, first: the folders, and which of them this install is about to create.
set(install_layout [=[
cmake_path(SET KESTOVA_PREFIX NORMALIZE "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "(.)/$" "\\1" KESTOVA_PREFIX "${KESTOVA_PREFIX}")
set(KESTOVA_VST3_DIR "${KESTOVA_PREFIX}/lib/vst3")
if(IS_ABSOLUTE "$ENV{HOME}")
  cmake_path(SET home NORMALIZE "$ENV{HOME}/")
  cmake_path(IS_PREFIX home "${KESTOVA_PREFIX}" NORMALIZE per_user)
  if(per_user)
    cmake_path(SET KESTOVA_VST3_DIR NORMALIZE "$ENV{HOME}/.vst3")
  endif()
endif()
set(KESTOVA_BUNDLE_DIR "${KESTOVA_VST3_DIR}/Kestova.vst3")
set(dirs "${KESTOVA_PREFIX}/bin" "${KESTOVA_PREFIX}/share/applications" "${KESTOVA_PREFIX}/share/doc/kestova"
    "${KESTOVA_BUNDLE_DIR}/Contents/x86_64-linux")
foreach(size IN ITEMS @KESTOVA_ICON_SIZES@)
  list(APPEND dirs "${KESTOVA_PREFIX}/share/icons/hicolor/${size}x${size}/apps")
endforeach()
set(KESTOVA_CREATED_DIRS "")
foreach(dir IN LISTS dirs)
  set(dir "$ENV{DESTDIR}${dir}")
  while(NOT EXISTS "${dir}" AND NOT dir STREQUAL "/")
    list(APPEND KESTOVA_CREATED_DIRS "${dir}")
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()
endforeach()

# The desktop entry names the installed program by its path: ~/.local/bin is not on every
# desktop session's PATH. So it is written when installing, straight into its place.
set(KESTOVA_EXEC "${KESTOVA_PREFIX}/bin/kestova")
set(entry "$ENV{DESTDIR}${KESTOVA_PREFIX}/share/applications/kestova.desktop")
message(STATUS "Installing: ${entry}")
configure_file("@KESTOVA_ROOT@/products/kestova/install/kestova.desktop.in" "${entry}" @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")
]=])
string(CONFIGURE "${install_layout}" install_layout @ONLY)
install(CODE "${install_layout}")

install(TARGETS kestova RUNTIME DESTINATION bin)
# The copyright and licences of what the program and the plug-in carry inside them (the fonts
# above all), machine-readable as Debian's copyright format asks.
install(FILES ${KESTOVA_ROOT}/products/kestova/install/copyright DESTINATION share/doc/kestova)
foreach(size IN LISTS KESTOVA_ICON_SIZES)
  install(FILES ${KESTOVA_ICON_DIR}/${size}x${size}/kestova.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
set(install_bundle [=[
file(INSTALL DESTINATION "${KESTOVA_BUNDLE_DIR}/Contents/x86_64-linux" TYPE MODULE
     FILES "$<TARGET_FILE:kestova_vst3>")
if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND "@CMAKE_STRIP@" --strip-unneeded
                          "$ENV{DESTDIR}${KESTOVA_BUNDLE_DIR}/Contents/x86_64-linux/Kestova.so")
endif()
]=])
string(CONFIGURE "${install_bundle}" install_bundle @ONLY)
install(CODE "${install_bundle}")

# Install time, last: the record `make uninstall` works from, the files installed and the folders
# created, added to the record of earlier installs from this build. Not CMake's own
# install_manifest.txt: every install overwrites that one, the package's staged install too.
# KESTOVA_INSTALL_RECORD (in the environment) keeps it elsewhere. A staged install (DESTDIR,
# the package's) puts nothing on this machine to uninstall and keeps no record.
set(install_record [=[
if("$ENV{DESTDIR}" STREQUAL "")
  set(record "$ENV{KESTOVA_INSTALL_RECORD}")
  if(record STREQUAL "")
    set(record "@CMAKE_BINARY_DIR@/install_record.txt")
  endif()
  set(lines "")
  if(EXISTS "${record}")
    file(STRINGS "${record}" lines)
  endif()
  list(APPEND lines ${CMAKE_INSTALL_MANIFEST_FILES})
  foreach(dir IN LISTS KESTOVA_CREATED_DIRS)
    list(APPEND lines "${dir}/")
  endforeach()
  list(REMOVE_DUPLICATES lines)
  list(JOIN lines "\n" text)
  file(WRITE "${record}" "${text}\n")
endif()
]=])
string(CONFIGURE "${install_record}" install_record @ONLY)
install(CODE "${install_record}")

add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DKESTOVA_INSTALL_RECORD=${CMAKE_BINARY_DIR}/install_record.txt
          -P ${KESTOVA_ROOT}/cmake/uninstall.cmake
  COMMENT "Removing what the installs from this build put in place"
  VERBATIM)

# The tests install the built tree into scratch folders and build the package from it; the
# sanitizer builds (whose tests are all GoogleTest binaries) have neither.
if(KESTOVA_TESTS AND NOT KESTOVA_SANITIZE)
  set(install_tests ${KESTOVA_ROOT}/products/kestova/install/tests)
  add_test(NAME kestova_install
           COMMAND ${install_tests}/install-test ${KESTOVA_ROOT} ${CMAKE_BINARY_DIR} ${PROJECT_VERSION})
  add_test(NAME kestova_package COMMAND ${install_tests}/package-test ${CMAKE_BINARY_DIR} ${PROJECT_VERSION})
  set_tests_properties(kestova_install kestova_package PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77)
endif()

# The Debian package: the system layout under /usr. The start-up installer stays off in it
# (KESTOVA_INSTALL_VST3): /usr/lib/vst3 is where hosts already look.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestova)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kestova")
set(CPACK_PACKAGE_CONTACT "Kestova developers <kestova@example.org>" CACHE STRING "The package's maintainer")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "guitar amplifier and effects rig, program and VST3 plug-in")
set(CPACK_PACKAGE_DESCRIPTION "Kestova is a guitar amplifier and effects rig: a chain of up to
sixteen modules in an order you choose, a master stage, a tuner, a looper,
take recording and factory rigs. It comes as a standalone program for JACK
and ALSA and as a VST3 plug-in, which share one engine.")
# CPack installs the tree under DESTDIR with the prefix /usr, so what is worked out when
# installing (the bundle's folder, the desktop entry's program) names the installed places.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Started as a program, not linked, so dpkg-shlibdeps cannot find it: zenity shows the file
# dialogs (import, export, Load IR). The libraries' packages are added to it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "zenity")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The package target packs what is built and builds nothing itself: `make package` builds what the
# package holds first, and not the tests and tools of a build that has them.
set(CMAKE_SKIP_PACKAGE_ALL_DEPENDENCY ON)
include(CPack)
