# The tools' picture code, built once into one library: grey PNG files through libpng
# (png.h) and text set through FreeType (font.h), for gendata, genglyphs, genicons,
# datasheet and demo-capture. libpng and FreeType are used nowhere else.
demo_pkg(FT freetype2 libfreetype-dev)
# The DejaVu fonts of the generated pictures' text. The font files are declared
# dependencies of the font code: it is rebuilt, and the programs that set text relinked
# (the data regenerated), when one changes.
set(DEMO_FONT_DIR /usr/share/fonts/truetype/dejavu)
set(DEMO_FONTS)
# Each font with the Debian package that holds it.
foreach(entry DejaVuSerif-Bold:fonts-dejavu-core DejaVuSerif-Italic:fonts-dejavu-extra
              DejaVuSans-Bold:fonts-dejavu-core)
  string(REPLACE ":" ";" entry ${entry})
  list(GET entry 0 name)
  list(GET entry 1 package)
  set(font ${DEMO_FONT_DIR}/${name}.ttf)
  if(NOT EXISTS ${font})
    demo_missing("Font ${font}" ${package})
  endif()
  list(APPEND DEMO_FONTS ${font})
endforeach()
add_library(demo_image STATIC ${CMAKE_SOURCE_DIR}/tools/image/png.cpp ${CMAKE_SOURCE_DIR}/tools/image/font.cpp)
target_include_directories(demo_image PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(demo_image PUBLIC demo_base PRIVATE PkgConfig::PNG PkgConfig::FT)
target_compile_definitions(demo_image PRIVATE DEMO_FONT_DIR="${DEMO_FONT_DIR}")
set_source_files_properties(${CMAKE_SOURCE_DIR}/tools/image/font.cpp PROPERTIES
  OBJECT_DEPENDS "${DEMO_FONTS}")
