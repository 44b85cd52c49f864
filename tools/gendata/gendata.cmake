# FreeType and the DejaVu fonts for the text in the generated pictures. The font files are
# declared dependencies: the generator's font code is rebuilt (and the data regenerated)
# when they change.
demo_pkg(FT freetype2 libfreetype-dev)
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
target_link_libraries(gendata PRIVATE PkgConfig::FT)
target_compile_definitions(gendata PRIVATE DEMO_FONT_DIR="${DEMO_FONT_DIR}")
set_source_files_properties(${CMAKE_SOURCE_DIR}/tools/gendata/font.cpp PROPERTIES
  OBJECT_DEPENDS "${DEMO_FONTS}")
