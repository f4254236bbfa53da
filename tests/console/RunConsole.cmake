# Runs the console benchmark once and checks its exit code, its output against regular
# expressions, and optionally that standard output is one JSON document whose runs each name
# their route.
# -DPROGRAM= -DARGS=a@@b -DEXIT_CODE= -DSTDOUT_REGEX= -DSTDERR_REGEX= -DJSON=ON|OFF
# -DWORKING_DIRECTORY= -DLAUNCHER= -DEMULATOR=qemu-aarch64@@-L@@/
# LAUNCHER: start the program through a symbolic link at that path, as an installed program is
# started from bin/.
# EMULATOR: what runs a cross-built program (CMAKE_CROSSCOMPILING_EMULATOR), before it.
string(REPLACE "@@" ";" arguments "${ARGS}")
string(REPLACE "@@" ";" emulator "${EMULATOR}")
if(LAUNCHER)
  get_filename_component(launcher_folder "${LAUNCHER}" DIRECTORY)
  file(MAKE_DIRECTORY "${launcher_folder}")
  file(REMOVE "${LAUNCHER}")
  file(CREATE_LINK "${PROGRAM}" "${LAUNCHER}" SYMBOLIC)
  set(PROGRAM "${LAUNCHER}")
endif()
if(NOT WORKING_DIRECTORY)
  set(WORKING_DIRECTORY ".")
endif()
execute_process(COMMAND ${emulator} "${PROGRAM}" ${arguments}
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err
  WORKING_DIRECTORY "${WORKING_DIRECTORY}")
set(report "exit code: ${code}\n--- standard output:\n${out}--- standard error:\n${err}")
if(NOT code STREQUAL EXIT_CODE)
  message(FATAL_ERROR "expected exit code ${EXIT_CODE}\n${report}")
endif()
if(DEFINED STDOUT_REGEX AND NOT STDOUT_REGEX STREQUAL "" AND NOT out MATCHES "${STDOUT_REGEX}")
  message(FATAL_ERROR "standard output does not match:\n${STDOUT_REGEX}\n${report}")
endif()
if(DEFINED STDERR_REGEX AND NOT STDERR_REGEX STREQUAL "" AND NOT err MATCHES "${STDERR_REGEX}")
  message(FATAL_ERROR "standard error does not match:\n${STDERR_REGEX}\n${report}")
endif()
if(JSON)
  string(JSON runs ERROR_VARIABLE json_error LENGTH "${out}" runs)
  if(json_error)
    message(FATAL_ERROR "standard output is not the JSON expected: ${json_error}\n${report}")
  endif()
  # Every run names its route.
  if(runs GREATER 0)
    math(EXPR last "${runs} - 1")
    foreach(index RANGE ${last})
      string(JSON route ERROR_VARIABLE json_error GET "${out}" runs ${index} route name)
      if(json_error OR route STREQUAL "")
        message(FATAL_ERROR "run ${index} has no route name: ${json_error}\n${report}")
      endif()
    endforeach()
  endif()
endif()
