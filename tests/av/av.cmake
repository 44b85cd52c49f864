# The picture's lead over its sound as a listener hears it through a sound server: the
# flip spy that the test preloads into the demo (never installed, never linked into a
# program) and the program that records the server's sound and measures the lead. Built
# with the tests only; tests/av/av_run.sh runs them, for the system test and
# bench/av_sync.sh.
add_library(flip_spy MODULE ${CMAKE_SOURCE_DIR}/tests/av/flip_spy.cpp)
target_link_libraries(flip_spy PRIVATE PkgConfig::SDL ${CMAKE_DL_LIBS})
# Preloaded into a program that may or may not carry the sanitizers' runtime: without it.
target_compile_options(flip_spy PRIVATE -fno-sanitize=all)
target_link_options(flip_spy PRIVATE -fno-sanitize=all)
add_executable(av_sync ${CMAKE_SOURCE_DIR}/tests/av/av_sync.cpp)
target_link_libraries(av_sync PRIVATE demolib)
add_dependencies(demo_system_tests flip_spy av_sync)
