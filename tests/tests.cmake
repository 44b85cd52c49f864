# The test programs and the tests that CTest runs (BUILD_TESTING).
demo_find(GTest libgtest-dev)
if(NOT TARGET GTest::gmock)
  demo_missing(GoogleMock libgmock-dev)
endif()
include(GoogleTest)
# Tests that ctest runs as one test each instead of as discovery finds them, each named
# once, here: demo_separate_test(NAME PROGRAM FILTER LABELS [PROPERTY VALUE]...) runs
# PROGRAM with the GoogleTest filter FILTER as the ctest test NAME, and discovery leaves
# out whatever a FILTER matches. Discovery reads the filters when the programs are made
# below, so these come first.
function(demo_separate_test name program filter labels)
  set_property(GLOBAL APPEND PROPERTY DEMO_SEPARATE_FILTERS ${filter})
  add_test(NAME ${name} COMMAND ${program} --gtest_filter=${filter} WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" ${ARGN})
endfunction()
# Unit tests that run the whole show several times, about 10 s each here and three times
# that under the sanitizers: in the normal build only (label slow). The same start-up,
# snapshots, jumps and resets run under the sanitizers in the shorter jump, pause and
# screenshot tests.
foreach(name Reset.TheWholeShowTwiceInOneProcessIsTheCapturedShowBothTimes
             Controls.StartsAtEachPositionOfTheTableWithTheShowsFramesAndSound
             Controls.LoopShowsTheSameShowAgain
             CatchUp.LatePassesPresentOnlyTheShowsFrames)
  demo_separate_test(${name} demo_tests ${name} "unit;slow")
endforeach()
# The whole song in real time, about 200 s: once, in the normal build (label long).
# Started first (the highest cost), so that the other tests share the second core meanwhile.
demo_separate_test(Program.EndsByItselfAtTheEndOfTheSong demo_system_tests
  Program.EndsByItselfAtTheEndOfTheSong "system;long" TIMEOUT 1200 COST 1000)
# The live show under eight busy loops on two cores, through a sound server, about 34 s of
# it: in the normal build only (label slow), which the limit it checks is set for.
demo_separate_test(FrameShare.UnderEightBusyLoopsTheNewPicturesAreTheShowsFrames demo_system_tests
  FrameShare.UnderEightBusyLoopsTheNewPicturesAreTheShowsFrames "system;slow" TIMEOUT 1200 PROCESSORS 2)
# The installed tree, the .deb and the tarball, checked as users get them, under a
# minute: one test (label slow), in the normal build only, since the sanitizers write
# the build folder's paths into the programs.
demo_separate_test(Install.PrefixDebAndTarball demo_system_tests Install.*:Package.* "system;slow" TIMEOUT 1800)

# Two test programs: the unit tests (test_*.cpp), fast and in-process, and the system
# tests (sys_*.cpp), which start processes, windows or real clocks. ctest -L unit runs
# the first alone.
file(GLOB_RECURSE TEST_SUPPORT CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
file(GLOB_RECURSE UNIT_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/test_*.cpp)
file(GLOB_RECURSE SYSTEM_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/sys_*.cpp)
get_property(separate_filters GLOBAL PROPERTY DEMO_SEPARATE_FILTERS)
list(JOIN separate_filters ":" separate_filters)
function(demo_test_program target kind)
  add_executable(${target} ${ARGN} ${TEST_SUPPORT})
  target_link_libraries(${target} PRIVATE demolib GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${target} PRIVATE
    DEMO_BINARY_DIR="${CMAKE_BINARY_DIR}" DEMO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_dependencies(${target} data)
  gtest_discover_tests(${target}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    NO_PRETTY_VALUES
    TEST_FILTER -${separate_filters}
    PROPERTIES LABELS ${kind}
    DISCOVERY_TIMEOUT 60)
endfunction()
demo_test_program(demo_tests unit ${UNIT_TEST_SOURCES})
demo_test_program(demo_system_tests system ${SYSTEM_TEST_SOURCES})
add_dependencies(demo_system_tests demo)
# The window tests read the demo's window back from an X server (Xvfb).
target_link_libraries(demo_system_tests PRIVATE X11::X11)
# A demo without fork, for the window tests: a library they preload (LD_PRELOAD).
add_library(fork_fails_shim MODULE ${CMAKE_SOURCE_DIR}/tests/core/fork_fails_shim.cpp)
add_dependencies(demo_system_tests fork_fails_shim)
target_compile_definitions(demo_system_tests PRIVATE FORK_FAILS_SHIM="$<TARGET_FILE:fork_fails_shim>")
# The tests run modrender on the generated module, and demo-capture.
add_dependencies(demo_system_tests modrender gendata demo-capture)
# The install and package tests install the build folder and run CPack on it.
add_dependencies(demo_system_tests icons packaging_files)
target_compile_definitions(demo_system_tests PRIVATE
  DEMO_CMAKE_COMMAND="${CMAKE_COMMAND}" DEMO_CPACK_COMMAND="${CMAKE_CPACK_COMMAND}")
# The picture's lead over its sound through a sound server.
include(${CMAKE_SOURCE_DIR}/tests/av/av.cmake)
# A lower layer never includes a higher one: the script and the compiler.
include(${CMAKE_SOURCE_DIR}/tests/layers/layers.cmake)

# The replay routine's effect tables stop the build when a slot is out of place: a copy of
# music/pt_play.cpp with two slots swapped must not compile, while the same copy without
# the swap compiles. Both are built only by these tests.
set(SLOT_COPIES ${CMAKE_BINARY_DIR}/slot_copies)
foreach(kind in_order swapped)
  if(kind STREQUAL swapped)
    set(swap ON)
  else()
    set(swap OFF)
  endif()
  add_custom_command(OUTPUT ${SLOT_COPIES}/pt_play_${kind}.cpp
    COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/music/pt_play.cpp -DOUT=${SLOT_COPIES}/pt_play_${kind}.cpp
            -DSWAP=${swap} -P ${CMAKE_SOURCE_DIR}/tests/music/swap_slots.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/music/pt_play.cpp ${CMAKE_SOURCE_DIR}/tests/music/swap_slots.cmake)
  add_library(pt_play_slots_${kind} OBJECT EXCLUDE_FROM_ALL ${SLOT_COPIES}/pt_play_${kind}.cpp)
  target_include_directories(pt_play_slots_${kind} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(pt_play_slots_${kind} PRIVATE PkgConfig::SDL)
  add_test(NAME ReplayTables.SlotsBuild_${kind}
    COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target pt_play_slots_${kind})
  # One build in the tree at a time.
  set_tests_properties(ReplayTables.SlotsBuild_${kind} PROPERTIES LABELS unit RESOURCE_LOCK build_tree)
endforeach()
set_tests_properties(ReplayTables.SlotsBuild_swapped PROPERTIES WILL_FAIL TRUE)

# The double-run test digests the show as demo-capture --hash does.
if(NOT TARGET PkgConfig::CRYPTO)
  pkg_check_modules(CRYPTO REQUIRED IMPORTED_TARGET libcrypto)
endif()
target_link_libraries(demo_tests PRIVATE PkgConfig::CRYPTO)
# The tools' shared code: the command-line number reader.
target_link_libraries(demo_tests PRIVATE demo_tools)

# A packager's build (BUILD_TESTING=OFF, Debian's flags, Release) in a temporary folder:
# a configure and a build of the demo alone, one to two minutes on two cores. Not in the
# sanitizer build, which would only repeat it.
if(NOT DEMO_SANITIZE)
  add_test(NAME Build.PackagersBuildNeedsOnlyTheRuntimeLibraries
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/check_packagers_build.sh ${CMAKE_SOURCE_DIR})
  set_tests_properties(Build.PackagersBuildNeedsOnlyTheRuntimeLibraries PROPERTIES
    LABELS "system;slow" PROCESSORS 2 TIMEOUT 1800)
  # The show built with GCC and with Clang, at -O0 and at -O2, gives this build's digests:
  # four configures and builds of the layer libraries with the digest program, and four
  # whole shows, in temporary folders (about 80 s of processor time, some 5 min here, and
  # half an hour at a load of 14 on two cores). It builds on two cores while it counts as
  # one test, as it starts beside the whole song in real time (by its cost), which mostly
  # waits.
  add_test(NAME Build.SameShowFromGccAndClangAtO0AndO2
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/check_compilers.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
  set_tests_properties(Build.SameShowFromGccAndClangAtO0AndO2 PROPERTIES
    LABELS "system;slow" TIMEOUT 3600 COST 500)
endif()
