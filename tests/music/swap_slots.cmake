# cmake -DIN=music/pt_play.cpp -DOUT=copy.cpp [-DSWAP=ON] -P swap_slots.cmake
# Copies the replay routine's source, with two neighbouring slots of its other-tick table
# swapped when SWAP is on. A source in which those two lines are not found is copied
# unchanged: the copy then compiles and the test that expects it not to fails, instead of
# passing for another reason.
file(READ ${IN} source)
set(in_order "    {PT_SLIDE_UP, fx_slide_up},\n    {PT_SLIDE_DOWN, fx_slide_down},\n")
set(swapped "    {PT_SLIDE_DOWN, fx_slide_down},\n    {PT_SLIDE_UP, fx_slide_up},\n")
if(SWAP)
  string(REPLACE "${in_order}" "${swapped}" source "${source}")
endif()
file(WRITE ${OUT} "${source}")
