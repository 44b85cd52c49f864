# The benchmarks (DEMO_BENCHMARKS): one program per bench/*.cpp.
demo_find(benchmark libbenchmark-dev)
file(GLOB BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
foreach(src ${BENCH_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE demolib benchmark::benchmark)
endforeach()
# Reference players for the whole-song benchmark only; the demo never links them.
demo_pkg(OPENMPT libopenmpt libopenmpt-dev)
demo_pkg(XMP libxmp libxmp-dev)
target_link_libraries(bench_song PRIVATE PkgConfig::OPENMPT PkgConfig::XMP)

# The libxmp renderer that bench/wav_speed.sh times beside modrender; it needs nothing of the demo.
add_executable(xmp_render ${CMAKE_SOURCE_DIR}/bench/peer/xmp_render.cpp)
target_link_libraries(xmp_render PRIVATE PkgConfig::XMP)
