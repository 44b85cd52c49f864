# Install layout and packages. `cmake --install build --prefix P` puts the programs under
# names of their own (quendal, quendal-capture, quendal-modrender, quendal-datasheet),
# the generated data, the desktop entry, the icons, the metainfo, the manual pages and
# the documentation under P; `cpack` in the build folder makes a .deb and a .tar.gz of
# the same tree. The programs find the data relative to their own location, so the tree
# works wherever it is installed or unpacked.
include(GNUInstallDirs)

set(QUENDAL_VERSION ${PROJECT_VERSION})
# This version's release: the metainfo, the manual pages and the Debian changelog.
set(QUENDAL_RELEASE_DATE 2026-12-13)
set(QUENDAL_CHANGELOG_DATE "Sun, 13 Dec 2026 12:00:00 +0000")
set(QUENDAL_MAINTAINER "Tovu & Kestrow <quendal@tovu-kestrow.invalid>")
# Where the project is published: the metainfo's and the package's homepage.
set(QUENDAL_HOMEPAGE "https://quendal.org/" CACHE STRING "The project's homepage, for the metainfo and the package")
set(QUENDAL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/quendal)
set(QUENDAL_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)

# The build folder keeps the programs' short names; installed, they get names that no
# other software uses. install(TARGETS) cannot rename, so the files are installed as
# programs and stripped here when the install strips (cmake --install --strip, CPack).
# All libraries are static, so the programs carry no RPATH to remove.
set(QUENDAL_TARGETS demo demo-capture modrender datasheet)
set(QUENDAL_PROGRAMS quendal quendal-capture quendal-modrender quendal-datasheet)
foreach(target name IN ZIP_LISTS QUENDAL_TARGETS QUENDAL_PROGRAMS)
  install(PROGRAMS $<TARGET_FILE:${target}> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME ${name})
  # The compiler's .comment and .note sections go too, as Debian's own packages strip them.
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${name}\"
                  COMMAND_ERROR_IS_FATAL ANY)
endif()")
endforeach()
# Debug information and __FILE__ name the sources relative to the top and build folders,
# so that nothing installed holds a path of the build machine.
set(QUENDAL_SHIPPED ${QUENDAL_TARGETS} ${DEMO_LAYERS} demo_tools demo_image)
foreach(target ${QUENDAL_SHIPPED})
  target_compile_options(${target} PRIVATE
    -ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=.)
endforeach()

# Debian's hardening for the programs that are installed and everything linked into them
# (stack protector, fortified C library calls, read-only relocations bound at start), as
# dpkg-buildflags gives it with every hardening feature on: the flags that it adds to
# those it gives with them all off. Optimised builds only (_FORTIFY_SOURCE needs -O), and
# not under the sanitizers, which bring their own checks.
option(DEMO_HARDENING "Build the installed programs with Debian's hardening flags (dpkg-buildflags)" ON)
function(quendal_hardening_flags var name)
  foreach(features +all -all)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=${features}
                            ${DEMO_DPKG_BUILDFLAGS} --get ${name}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags${features} UNIX_COMMAND "${flags}")
  endforeach()
  if(flags-all)
    list(REMOVE_ITEM flags+all ${flags-all})
  endif()
  set(${var} ${flags+all} PARENT_SCOPE)
endfunction()
if(DEMO_HARDENING AND NOT DEMO_SANITIZE AND NOT DEMO_FUZZ
   AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  find_program(DEMO_DPKG_BUILDFLAGS dpkg-buildflags)
  if(NOT DEMO_DPKG_BUILDFLAGS)
    demo_missing("dpkg-buildflags (or configure with -DDEMO_HARDENING=OFF)" dpkg-dev)
  else()
    quendal_hardening_flags(hardening_compile CXXFLAGS)
    quendal_hardening_flags(hardening_preprocess CPPFLAGS)
    quendal_hardening_flags(hardening_link LDFLAGS)
    string(JOIN " " hardening_all ${hardening_compile} ${hardening_preprocess} ${hardening_link})
    message(STATUS "Debian's hardening: ${hardening_all}")
    foreach(target ${QUENDAL_SHIPPED})
      target_compile_options(${target} PRIVATE ${hardening_compile} ${hardening_preprocess})
      target_link_options(${target} PRIVATE ${hardening_link})
    endforeach()
  endif()
endif()

# QUENDAL_INSTALL_DATADIR is where the programs look for it, from their own folder.
# The data files are the ones the generator listed when the build wrote them.
if(IS_ABSOLUTE ${QUENDAL_INSTALL_DATADIR})
  set(data_destination ${QUENDAL_INSTALL_DATADIR})
else()
  set(data_destination "\${CMAKE_INSTALL_PREFIX}/${QUENDAL_INSTALL_DATADIR}")
endif()
install(CODE "file(STRINGS \"${DEMO_DATA_LIST}\" names)
if(NOT names)
  message(FATAL_ERROR \"No data files listed in ${DEMO_DATA_LIST}: build the project first\")
endif()
list(TRANSFORM names PREPEND \"${DEMO_DATA_DIR}/\")
file(INSTALL DESTINATION \"${data_destination}\" TYPE FILE FILES \${names})")

install(FILES ${CMAKE_SOURCE_DIR}/packaging/quendal.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size ${DEMO_ICON_SIZES})
  install(FILES ${CMAKE_BINARY_DIR}/icons/${size}/quendal.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
# Named after the component's id, as AppStream's tree validation (and lintian) wants it.
configure_file(${CMAKE_SOURCE_DIR}/packaging/quendal.metainfo.xml.in
               ${QUENDAL_PACKAGING_OUT}/org.quendal.Quendal.metainfo.xml @ONLY)
install(FILES ${QUENDAL_PACKAGING_OUT}/org.quendal.Quendal.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Manual pages and the changelog, gzipped as Debian ships them: -n keeps the name and
# time stamp out, so that the same sources give the same bytes.
set(QUENDAL_GZIPPED)
function(quendal_gzip source out_name destination)
  configure_file(${source} ${QUENDAL_PACKAGING_OUT}/${out_name} @ONLY)
  set(gz ${QUENDAL_PACKAGING_OUT}/${out_name}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND gzip -9nkf ${QUENDAL_PACKAGING_OUT}/${out_name}
    DEPENDS ${QUENDAL_PACKAGING_OUT}/${out_name}
    COMMENT "Compressing ${out_name}")
  install(FILES ${gz} DESTINATION ${destination})
  set(QUENDAL_GZIPPED ${QUENDAL_GZIPPED} ${gz} PARENT_SCOPE)
endfunction()
quendal_gzip(${CMAKE_SOURCE_DIR}/packaging/man/quendal.6.in quendal.6 ${CMAKE_INSTALL_MANDIR}/man6)
foreach(name quendal-capture quendal-modrender quendal-datasheet)
  quendal_gzip(${CMAKE_SOURCE_DIR}/packaging/man/${name}.1.in ${name}.1 ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
quendal_gzip(${CMAKE_SOURCE_DIR}/packaging/changelog.in changelog ${QUENDAL_DOCDIR})
add_custom_target(packaging_files ALL DEPENDS ${QUENDAL_GZIPPED})

# The README with its picture, the licence, and the copyright file Debian wants.
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/packaging/copyright
        DESTINATION ${QUENDAL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/docs/scenes.png DESTINATION ${QUENDAL_DOCDIR}/docs)

# Packages: cpack in the build folder, or cpack -G DEB / -G TGZ for one of them.
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_NAME quendal)
set(CPACK_PACKAGE_VENDOR "Tovu & Kestrow")
set(CPACK_PACKAGE_VERSION ${QUENDAL_VERSION})
set(CPACK_PACKAGE_CONTACT ${QUENDAL_MAINTAINER})
set(CPACK_PACKAGE_HOMEPAGE_URL ${QUENDAL_HOMEPAGE})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time audiovisual demo with its own tracker music")
set(CPACK_PACKAGE_DESCRIPTION "\
Quendal by Tovu & Kestrow plays a piece of tracker music through its own
module loader, replay routine and software mixer, and shows a fixed sequence
of software-rendered effects locked to the music: 1-bit videos, a blur, fire
trails with a turning zoom, a glass-block mosaic, a plasma, sliding picture
tiles, shaded balls that form letters and a train of turning gears. It ends
by itself on its final picture after about three minutes and twenty seconds.

The package also holds quendal-capture, which records the show to a video
file (through ffmpeg), a still or a WAV file, quendal-modrender, which renders
MOD files through the demo's player, and quendal-datasheet, which makes
contact sheets of the demo's pictures.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps names libSDL-1.2.so.0 by its old package, libsdl1.2debian, which the
# classic SDL 1.2 also provides; the demo is made for sdl12-compat (its full-screen
# scaling and sync hints), whose shim provides that name too and is the one apt picks so.
set(CPACK_DEBIAN_PACKAGE_DEPENDS libsdl1.2-compat-shim)
# Only the capture tool's videos need ffmpeg (it says so when ffmpeg is missing): a
# suggestion, which apt does not install by default, for a package of 46 where ffmpeg
# would bring 246.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS ffmpeg)
# The tarball unpacks into one folder holding bin/ and share/.
set(CPACK_ARCHIVE_FILE_NAME quendal-${QUENDAL_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_PACKAGE_FILE_NAME quendal-${QUENDAL_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
# Debian keeps games in /usr/games; the .deb moves the demo there and leaves the tools
# in /usr/bin. The data lookup relative to the program finds ../share/quendal/data from
# either folder.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/deb_games.cmake)
include(CPack)
