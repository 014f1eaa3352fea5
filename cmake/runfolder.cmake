# Assembles a run folder: the program and everything it loads side by side,
# made from the built programs and the source files alone. The build runs
# it for build/runfolder (where ./run starts the program); tests run it for
# a fresh folder of their own, so nothing a run left behind reaches them.
#
#   cmake -D RUNFOLDER=<folder> -P <build>/runfolder.cmake
#
# The generated <build>/runfolder.cmake sets RUN_PROGRAMS, RUN_SOURCE,
# RUN_MKCORPUS and RUN_MKPICTURES, then includes this file.
if(NOT RUNFOLDER)
  message(FATAL_ERROR "runfolder.cmake: give the folder as -D RUNFOLDER=<folder>")
endif()

function(run_tool)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${RUNFOLDER} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "runfolder.cmake: ${ARGN} failed (${rc}): ${err}")
  endif()
endfunction()

file(MAKE_DIRECTORY ${RUNFOLDER})
file(COPY ${RUN_PROGRAMS}
     ${RUN_SOURCE}/data/DevMsg.err ${RUN_SOURCE}/data/GLMMsg.err ${RUN_SOURCE}/data/demo.spc
     ${RUN_SOURCE}/data/engine.une
     DESTINATION ${RUNFOLDER})

# The example programs, where the editor and RUN find them.
file(COPY ${RUN_SOURCE}/app/examples DESTINATION ${RUNFOLDER})

# The pages the stand-in search program searches, the search database
# prepared from them (used when the search program cannot run, and
# rewritten by it when it does), the empty result database a ranking fills,
# the link database template, the stop-word lexicon and the pictures of the
# results page.
file(REMOVE_RECURSE ${RUNFOLDER}/demo/pages)
file(MAKE_DIRECTORY ${RUNFOLDER}/demo)
file(COPY ${RUN_SOURCE}/data/demo/pages DESTINATION ${RUNFOLDER}/demo)
foreach(f demo.dba demo.ifs results.dba results.ifs VendrikaLink.idb lexicon.ifs)
  file(REMOVE ${RUNFOLDER}/${f})
endforeach()
run_tool(${RUN_MKCORPUS} ${RUN_SOURCE}/data/demo/pages demo)
run_tool(${RUN_MKCORPUS} --result results)
run_tool(${RUN_MKCORPUS} --links 100)
run_tool(${RUN_MKCORPUS} --lexicon ${RUN_SOURCE}/data/stopwords.txt lexicon.ifs)
run_tool(${RUN_MKPICTURES} ${RUNFOLDER})
