# Compresses one file the way Debian wants pages and changelogs: best compression, no name
# or time stamp, so the same input always gives the same bytes.
# cmake -DGZIP=gzip -DINPUT=file -DOUTPUT=file.gz -P Gzip.cmake
execute_process(COMMAND "${GZIP}" -9nc "${INPUT}" OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "gzip ${INPUT}: ${code}")
endif()
