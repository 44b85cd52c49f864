# The window tests read the demo's window back from an X server (Xvfb).
find_package(X11 REQUIRED)
target_link_libraries(demo_system_tests PRIVATE X11::X11)
# The tests run modrender on the generated module, and demo-capture.
add_dependencies(demo_system_tests modrender gendata demo-capture)
# The tools' shared code: the command-line number reader.
target_link_libraries(demo_tests PRIVATE demo_tools)
