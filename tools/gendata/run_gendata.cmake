# Runs the data generator at build time: cmake -DGENDATA=PROGRAM -DDIR=FOLDER
# -DLIST=FILE -DSTAMP=FILE -P run_gendata.cmake. Writes the data files into FOLDER, their
# names (from gendata --list, the loader's own list) into LIST for the install rules, and
# touches STAMP when every listed file is there. LIST lies outside FOLDER, whose whole
# content the web page packs.
execute_process(COMMAND ${GENDATA} ${DIR} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${GENDATA} --list OUTPUT_VARIABLE names COMMAND_ERROR_IS_FATAL ANY)
string(STRIP "${names}" names)
string(REPLACE "\n" ";" names "${names}")
if(NOT names)
  message(FATAL_ERROR "gendata --list named no data file")
endif()
foreach(name ${names})
  if(NOT EXISTS ${DIR}/${name})
    message(FATAL_ERROR "gendata listed ${name} but did not write ${DIR}/${name}")
  endif()
endforeach()
list(JOIN names "\n" text)
file(WRITE ${LIST} "${text}\n")
file(TOUCH ${STAMP})
