# SPDX-License-Identifier: GPL-2.0-or-later
# Runs a program with HOME and TMPDIR pointing into an
# empty folder of its own (XDG_STATE_HOME, XDG_CACHE_HOME and XDG_RUNTIME_DIR
# unset, so that they follow them), and fails if the program failed or left anything
# there: what a test runs must not write into the user's files.
#
# cmake -DFOLDER=DIR "-DCOMMAND=PROGRAM|ARG|..." -P leaves_folders_empty.cmake

if(NOT FOLDER OR NOT COMMAND)
  message(FATAL_ERROR "usage: cmake -DFOLDER=DIR -DCOMMAND=PROGRAM|ARG... -P leaves_folders_empty.cmake")
endif()
string(REPLACE "|" ";" command "${COMMAND}")
file(REMOVE_RECURSE ${FOLDER})
file(MAKE_DIRECTORY ${FOLDER}/home ${FOLDER}/tmp)

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=XDG_STATE_HOME --unset=XDG_CACHE_HOME --unset=XDG_RUNTIME_DIR
          HOME=${FOLDER}/home TMPDIR=${FOLDER}/tmp ${command}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${command} failed (${status}):\n${output}")
endif()

file(GLOB_RECURSE left LIST_DIRECTORIES true RELATIVE ${FOLDER} ${FOLDER}/home/* ${FOLDER}/tmp/*)
if(left)
  list(JOIN left "\n  " shown)
  message(FATAL_ERROR "${command} left files behind:\n  ${shown}")
endif()
file(REMOVE_RECURSE ${FOLDER})
message(STATUS "nothing left in HOME or TMPDIR")
