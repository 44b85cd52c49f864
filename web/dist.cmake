# Makes the web bundle (cmake -P): copies DIST_INPUTS into a new DIST_DIR and writes
# NAME.gz (gzip -9n: no name or time inside, so the same input gives the same bytes) and
# NAME.br (brotli at its best quality) beside every file over 10 KiB.
# Runs in the build, one process at a time for one bundle.
set(COMPRESS_OVER 10240)   # bytes; the page and the poster, below it, would save a few kB at most

file(REMOVE_RECURSE ${DIST_DIR})
file(MAKE_DIRECTORY ${DIST_DIR})
foreach(input IN LISTS DIST_INPUTS)
  get_filename_component(name ${input} NAME)
  set(out ${DIST_DIR}/${name})
  file(COPY_FILE ${input} ${out})
  # Plain files for the host to read, whatever modes the linker gave them.
  file(CHMOD ${out} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  file(SIZE ${out} size)
  if(size GREATER COMPRESS_OVER)
    execute_process(COMMAND ${GZIP} -9 -n -c ${out} OUTPUT_FILE ${out}.gz COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${BROTLI} -q 11 -f -o ${out}.br ${out} COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
