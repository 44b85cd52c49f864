# The glyph picture kirjaimet2, rendered at build time into a source file of the effects library. Its
# generator is a small program of its own that does not link demolib.
add_executable(genglyphs ${CMAKE_SOURCE_DIR}/tools/glyphs/genglyphs.cpp)
target_link_libraries(genglyphs PRIVATE demo_image)

set(KIRJAIMET2_SOURCE ${CMAKE_BINARY_DIR}/generated/kirjaimet2.cpp)
add_custom_command(OUTPUT ${KIRJAIMET2_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND genglyphs ${KIRJAIMET2_SOURCE}
  DEPENDS genglyphs ${DEMO_FONT_DIR}/DejaVuSans-Bold.ttf
  COMMENT "Rendering the glyph picture kirjaimet2")
target_sources(demo_effects PRIVATE ${KIRJAIMET2_SOURCE})
