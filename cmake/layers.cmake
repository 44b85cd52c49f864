# The language, the warnings and the arithmetic of every source, and the five layers as
# libraries: one definition for the desktop build (the top CMakeLists.txt) and the web
# build (web/CMakeLists.txt, Emscripten), so that the programs and the page compile the
# same sources in the same way. The including build first makes the interface library
# demo_sdl, which gives SDL 1.2's headers and library (the desktop's, or Emscripten's,
# whose headers are on the compiler's path and whose library comes with the link).
get_filename_component(DEMO_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

# Exact arithmetic: nothing may be fused unless the code says std::fma.
add_compile_options(-Wall -Wextra -Wpedantic -ffp-contract=off)
# Warnings fail the build in the project's presets and CI; a packager's compiler or flags
# may warn where ours do not, so not by default.
option(DEMO_WERROR "Treat compiler warnings as errors" OFF)
if(DEMO_WERROR)
  add_compile_options(-Werror)
endif()

# The five layers, one library each, linked only downward: core -> effects,
# core -> music -> sound, and all of them -> base. The effects know nothing of SDL; base
# knows nothing of the others.
# The compiler holds them to it: each layer's sources compile with DEMO_LAYER_<LAYER>,
# and each layer's headers include their layer's layer.h, which stops the build when the
# including source belongs to a layer that may not use them. The check sits in the header
# rather than in the include path, since a relative "../music/pt.h" is found next to the
# including file whatever the include path says. The effects' and base's sources also
# get base/no_sdl.h first, which poisons SDL's base types. Programs, tests and
# benchmarks define no layer and may include every header.
function(demo_layer_rules target layer)
  string(TOUPPER ${layer} upper)
  target_compile_definitions(${target} PRIVATE DEMO_LAYER_${upper})
  if(layer STREQUAL effects OR layer STREQUAL base)
    target_compile_options(${target} PRIVATE -include ${DEMO_ROOT}/base/no_sdl.h)
  endif()
endfunction()
function(demo_layer name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${DEMO_ROOT}/${dir}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${DEMO_ROOT})
  target_link_libraries(${name} PUBLIC ${ARGN})
  demo_layer_rules(${name} ${dir})
endfunction()
# The sound and music layers call SDL only from their device objects (sound/sd_dsp16.cpp,
# music/cool_vek_sdl.cpp): they see SDL's headers, and the core brings SDL's library, so
# that a program linking them without the core (modrender) leaves those objects out, and
# SDL with them, or fails to link where it would need them.
add_library(demo_sdl_headers INTERFACE)
if(TARGET PkgConfig::SDL)
  target_include_directories(demo_sdl_headers INTERFACE
    $<TARGET_PROPERTY:PkgConfig::SDL,INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_options(demo_sdl_headers INTERFACE $<TARGET_PROPERTY:PkgConfig::SDL,INTERFACE_COMPILE_OPTIONS>)
  target_compile_definitions(demo_sdl_headers INTERFACE
    $<TARGET_PROPERTY:PkgConfig::SDL,INTERFACE_COMPILE_DEFINITIONS>)
endif()
demo_layer(demo_base base)
demo_layer(demo_sound sound demo_base demo_sdl_headers)
demo_layer(demo_music music demo_sound demo_sdl_headers)
demo_layer(demo_effects effects demo_base m)
demo_layer(demo_core core demo_effects demo_music demo_sdl m)
# Their names, for what applies to every layer.
set(DEMO_LAYERS demo_base demo_sound demo_music demo_effects demo_core)
# Every program, test and benchmark links the whole system through this one name.
add_library(demolib INTERFACE)
target_link_libraries(demolib INTERFACE demo_core)
