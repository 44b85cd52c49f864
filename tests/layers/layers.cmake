# The layer rule, checked twice. The script (tests/check_layers.sh) reads the includes of
# the source tree and of fixture trees that break the rule in each way. The compiler:
# each fixture source here includes a header its layer may not use, in one form each,
# and is built as that layer, which must fail, and as no layer (as a program is), which
# must compile, so that a failure comes from the layer rule and not from a wrong path.
# The fixtures are built only by these tests.
add_test(NAME Layers.IncludesRunDownwardOnly
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/check_layers.sh ${CMAKE_SOURCE_DIR})
add_test(NAME Layers.CheckRejectsEachFixtureTree
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/layers/check_fixtures.sh)
set_tests_properties(Layers.IncludesRunDownwardOnly Layers.CheckRejectsEachFixtureTree
  PROPERTIES LABELS unit)

# fixture source -> the layer it is built as
set(LAYER_FIXTURES
  sound_relative sound
  sound_angle sound
  sound_plain sound
  base_sound base
  music_effects music
  effects_music effects
  effects_core effects
  effects_sdl effects)
while(LAYER_FIXTURES)
  list(POP_FRONT LAYER_FIXTURES fixture layer)
  foreach(kind as_layer as_program)
    set(target layer_fixture_${fixture}_${kind})
    add_library(${target} OBJECT EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/tests/layers/${fixture}.cpp)
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PRIVATE PkgConfig::SDL)
    if(kind STREQUAL as_layer)
      demo_layer_rules(${target} ${layer})
    endif()
    add_test(NAME Layers.FixtureBuilds_${fixture}_${kind}
      COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ${target})
    # One build in the tree at a time.
    set_tests_properties(Layers.FixtureBuilds_${fixture}_${kind} PROPERTIES LABELS unit RESOURCE_LOCK build_tree)
  endforeach()
  set_tests_properties(Layers.FixtureBuilds_${fixture}_as_layer PROPERTIES WILL_FAIL TRUE)
endwhile()
