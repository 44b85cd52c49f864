# The desktop icon, drawn by a small program from the generator's gear and the title's
# font. The sizes are those of the hicolor theme that desktop menus look up.
set(DEMO_ICON_SIZES 16 32 48 64 128 256)
add_executable(genicons ${CMAKE_SOURCE_DIR}/tools/icons/genicons.cpp ${CMAKE_SOURCE_DIR}/tools/gendata/shapes.cpp)
target_include_directories(genicons PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(genicons PRIVATE demo_image m)
set(DEMO_ICONS)
foreach(size ${DEMO_ICON_SIZES})
  list(APPEND DEMO_ICONS ${CMAKE_BINARY_DIR}/icons/${size}/quendal.png)
endforeach()
add_custom_command(OUTPUT ${DEMO_ICONS}
  COMMAND genicons ${CMAKE_BINARY_DIR}/icons ${DEMO_ICON_SIZES}
  DEPENDS genicons
  COMMENT "Drawing the desktop icons")
add_custom_target(icons ALL DEPENDS ${DEMO_ICONS})
