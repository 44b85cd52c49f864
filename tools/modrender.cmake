# modrender: renders a module to WAV, or prints its timeline, without an audio device.
# It links the music and sound layers and base only, and none of their objects that call
# SDL: SDL's library, which loads SDL 2 and its drivers' libraries as it is loaded, is not
# among its libraries, so that it starts as a program that needs only the C++ library.
add_executable(modrender ${CMAKE_SOURCE_DIR}/tools/modrender.cpp)
target_link_libraries(modrender PRIVATE demo_music demo_tools)
