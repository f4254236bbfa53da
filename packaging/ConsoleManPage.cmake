# Writes the console benchmark's manual page from its --help, gzipped.
# cmake -DHELP2MAN= -DGZIP= -DPROGRAM= -DINCLUDE= -DVERSION= -DOUTPUT= -P ConsoleManPage.cmake
get_filename_component(folder "${PROGRAM}" DIRECTORY)
get_filename_component(name "${PROGRAM}" NAME)
# Found through PATH, so the usage line names the program rather than the build folder.
set(ENV{PATH} "${folder}:$ENV{PATH}")
execute_process(
  COMMAND "${HELP2MAN}" --no-info --section=1 "--version-string=${VERSION}"
          "--name=time the convolution benchmark's runs without a window"
          "--include=${INCLUDE}" "${name}"
  OUTPUT_VARIABLE page RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "help2man ${name}: ${code}")
endif()
# The forms of the processor that built the package say nothing about the user's.
string(REGEX REPLACE "This processor runs the forms: [^.]*\\.\n?"
       "The forms depend on the processor: \\\\-\\\\-help lists those of this one.\n" page "${page}")
file(WRITE "${OUTPUT}.tmp" "${page}")
execute_process(COMMAND "${GZIP}" -9nc "${OUTPUT}.tmp" OUTPUT_FILE "${OUTPUT}"
  RESULT_VARIABLE code)
file(REMOVE "${OUTPUT}.tmp")
if(NOT code EQUAL 0)
  message(FATAL_ERROR "gzip ${OUTPUT}: ${code}")
endif()
