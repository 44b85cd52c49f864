# The module fuzzer (DEMO_FUZZ, the fuzz preset: clang, libFuzzer, AddressSanitizer and
# UBSan): fuzz/fuzz_module.cpp linked with the music and sound libraries as they are
# built for the demo, plus the fuzzing instrumentation that DEMO_FUZZ adds to every
# source. bash fuzz/run_fuzz.sh builds it into build-fuzz/ and runs it.
add_executable(fuzz_module ${CMAKE_SOURCE_DIR}/fuzz/fuzz_module.cpp)
target_link_libraries(fuzz_module PRIVATE demo_music)
target_link_options(fuzz_module PRIVATE -fsanitize=fuzzer)

# Comparisons are traced only in the replay routine, whose effects compare the pattern
# cells' bytes; elsewhere the traced comparisons (the mixer's position arithmetic, the
# loader's note search) cost more than the rest of a run and find little. The module
# signatures that the loader compares come from the dictionary (fuzz/module.dict)
# instead. The note search itself only reads the constant period scale, up to 84 times a
# cell: it goes without checks and counters.
get_target_property(music_sources demo_music SOURCES)
get_target_property(sound_sources demo_sound SOURCES)
foreach(source ${CMAKE_SOURCE_DIR}/fuzz/fuzz_module.cpp ${music_sources} ${sound_sources})
  get_filename_component(name ${source} NAME)
  if(name STREQUAL pt_play.cpp)
    continue()
  endif()
  set(options -fno-sanitize-coverage=trace-cmp)
  if(name STREQUAL pt_load.cpp)
    set(ignore ${CMAKE_SOURCE_DIR}/fuzz/note_search.ignore)
    list(APPEND options -fsanitize-ignorelist=${ignore} -fsanitize-coverage-ignorelist=${ignore})
    set_property(SOURCE ${source} APPEND PROPERTY OBJECT_DEPENDS ${ignore})
  endif()
  set_property(SOURCE ${source} APPEND PROPERTY COMPILE_OPTIONS ${options})
endforeach()
