# Reference players for the whole-song benchmark only; the demo never links them.
pkg_check_modules(OPENMPT REQUIRED IMPORTED_TARGET libopenmpt)
pkg_check_modules(XMP REQUIRED IMPORTED_TARGET libxmp)
target_link_libraries(bench_song PRIVATE PkgConfig::OPENMPT PkgConfig::XMP)

# The libxmp renderer that bench/wav_speed.sh times beside modrender; it needs nothing of the demo.
add_executable(xmp_render ${CMAKE_SOURCE_DIR}/bench/peer/xmp_render.cpp)
target_link_libraries(xmp_render PRIVATE PkgConfig::XMP)
