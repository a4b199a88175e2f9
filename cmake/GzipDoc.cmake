# cmake -DINPUT=<file> -DOUTPUT=<file.gz> [-DSCDOC=ON -DSOURCE_DATE_EPOCH=<seconds>] -P GzipDoc.cmake
# Compresses INPUT as Debian wants its documents: gzip -9n, the highest compression and no name
# or time stamp in the header, so that every build makes the same bytes. With SCDOC=ON, INPUT is
# a manual page in scdoc's markup, turned into the page first; the page's date is
# SOURCE_DATE_EPOCH (the release's), not the day of the build.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(source ${INPUT})
if(SCDOC)
  find_program(SCDOC_PROGRAM scdoc)
  if(NOT SCDOC_PROGRAM)
    message(FATAL_ERROR "The manual pages are made with scdoc, which is not installed: apt-get install scdoc "
                        "(scripts/test and scripts/package install it; scripts/run builds no manual page).")
  endif()
  if(DEFINED SOURCE_DATE_EPOCH)
    set(ENV{SOURCE_DATE_EPOCH} ${SOURCE_DATE_EPOCH})
  endif()
  set(source ${OUTPUT}.page)
  execute_process(COMMAND ${SCDOC_PROGRAM} INPUT_FILE ${INPUT} OUTPUT_FILE ${source}
                  RESULT_VARIABLE result ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    file(REMOVE ${source})
    message(FATAL_ERROR "scdoc could not read ${INPUT}: ${error}")
  endif()
endif()
execute_process(COMMAND ${GZIP_PROGRAM} -9n -c ${source} OUTPUT_FILE ${OUTPUT}.tmp RESULT_VARIABLE result)
if(SCDOC)
  file(REMOVE ${source})
endif()
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT}.tmp)
  message(FATAL_ERROR "gzip failed on ${source}: ${result}")
endif()
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
