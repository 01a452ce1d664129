# Runs one program of the build and compares its exit status, standard output
# and standard error with what is expected.
#
#   -DPROGRAM=<path>             the program
#   -DEMULATOR=<a|b>             how to run it (empty for a native program)
#   -DARGS=<a|b|...>             its arguments
#   -DWORK_DIR=<dir>             scratch folder of this test
#   -DEXPECTED_EXIT=<n>
#   -DEXPECTED_STDOUT=<f|g|...>  files whose contents, one after the other, are
#                                the expected standard output (none: empty)
#   -DEXPECTED_STDERR=<l|m|...>  expected lines of standard error (none: empty)
#   -DMBEDTLS_VERSION=<x.y.z>    replaces @MBEDTLS_VERSION@ in expected files
#
# Windows output has CR LF line ends; both outputs are compared without CR.
# The build's own date and time in the version text is not compared. Each
# standard error line begins with the program name and the thread number,
# "orvane_get [1234]: "; the number is not compared.

string(REPLACE "|" ";" emulator "${EMULATOR}")
string(REPLACE "|" ";" args "${ARGS}")
string(REPLACE "|" ";" stdout_files "${EXPECTED_STDOUT}")
string(REPLACE "|" ";" stderr_lines "${EXPECTED_STDERR}")

# A Windows program calls itself by the name it was started with, which the
# expected texts give without ".exe"; run a copy of that name.
set(program "${PROGRAM}")
get_filename_component(program_name "${PROGRAM}" NAME)
if(emulator AND program_name MATCHES "^(.*)\\.exe$")
  file(MAKE_DIRECTORY "${WORK_DIR}")
  set(program "${WORK_DIR}/${CMAKE_MATCH_1}")
  file(COPY_FILE "${PROGRAM}" "${program}")
endif()

# Under the build's Wine runner the program gets the runner's retry of Wine's
# own start-up failure (a run that ends at once with a failure and no output);
# the runner announces a retry on standard error, which is not the program's.
set(retry_flag "")
if(emulator)
  list(GET emulator -1 runner)
  get_filename_component(runner_name "${runner}" NAME)
  if(runner_name STREQUAL "wine-run")
    set(retry_flag --retry-silent-start)
  endif()
endif()

execute_process(
  COMMAND ${emulator} ${retry_flag} "${program}" ${args}
  RESULT_VARIABLE exit_status
  OUTPUT_VARIABLE actual_stdout
  ERROR_VARIABLE actual_stderr
  TIMEOUT 120)

string(REPLACE "\r" "" actual_stdout "${actual_stdout}")
string(REPLACE "\r" "" actual_stderr "${actual_stderr}")
string(REGEX REPLACE "(^|\n)wine-run: [^\n]*\n" "\\1" actual_stderr "${actual_stderr}")
string(REGEX REPLACE "compilation time: [^\n]*" "compilation time: <build date and time>"
  actual_stdout "${actual_stdout}")
string(REGEX REPLACE "\n([A-Za-z0-9_.]+) \\[[0-9]+\\]: " "\n\\1: " actual_stderr "\n${actual_stderr}")
string(SUBSTRING "${actual_stderr}" 1 -1 actual_stderr)

set(expected_stdout "")
foreach(f IN LISTS stdout_files)
  file(READ "${f}" text)
  string(CONFIGURE "${text}" text @ONLY)
  string(APPEND expected_stdout "${text}")
endforeach()

set(expected_stderr "")
foreach(line IN LISTS stderr_lines)
  string(APPEND expected_stderr "${line}\n")
endforeach()

set(failures "")
if(NOT "${exit_status}" STREQUAL "${EXPECTED_EXIT}")
  string(APPEND failures "exit status: expected ${EXPECTED_EXIT}, got ${exit_status}\n")
endif()
if(NOT actual_stdout STREQUAL expected_stdout)
  string(APPEND failures "standard output differs\n--- expected:\n${expected_stdout}--- actual:\n${actual_stdout}---\n")
endif()
if(NOT actual_stderr STREQUAL expected_stderr)
  string(APPEND failures "standard error differs\n--- expected:\n${expected_stderr}--- actual:\n${actual_stderr}---\n")
endif()

if(failures)
  message(FATAL_ERROR "${program_name} ${ARGS}\n${failures}")
endif()
