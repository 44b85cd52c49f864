# The window tests read the demo's window back from an X server (Xvfb).
find_package(X11 REQUIRED)
target_link_libraries(demo_system_tests PRIVATE X11::X11)
# The tests run modrender on the generated module, and demo-capture.
add_dependencies(demo_system_tests modrender gendata demo-capture)
# The install and package tests install the build folder and run CPack on it.
add_dependencies(demo_system_tests icons packaging_files)
target_compile_definitions(demo_system_tests PRIVATE
  DEMO_CMAKE_COMMAND="${CMAKE_COMMAND}" DEMO_CPACK_COMMAND="${CMAKE_CPACK_COMMAND}")
