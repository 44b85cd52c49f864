# demo-capture: the demo offline to a PNG still, a WAV soundtrack, digests, or a video
# file through ffmpeg (demo-capture --help).
demo_pkg(CRYPTO libcrypto libssl-dev)
find_package(Threads REQUIRED)
file(GLOB CAPTURE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/capture/*.cpp)
add_executable(demo-capture ${CAPTURE_SOURCES})
target_link_libraries(demo-capture PRIVATE demolib demo_tools demo_image PkgConfig::CRYPTO Threads::Threads)
target_include_directories(demo-capture PRIVATE ${CMAKE_SOURCE_DIR})
