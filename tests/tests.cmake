# The window tests read the demo's window back from an X server (Xvfb).
find_package(X11 REQUIRED)
target_link_libraries(demo_system_tests PRIVATE X11::X11)
# The tests run modrender on the generated module, and demo-capture.
add_dependencies(demo_system_tests modrender gendata demo-capture)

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
