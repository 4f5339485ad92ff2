# The example library is put in place only where no other library stands:
#   cmake -DPLACE=.../PlaceExample.cmake -DWORK=<empty folder> -P PlaceExampleTest.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/bin")
set(dest "${WORK}/bin/libD2AddFunctions.so")

function(place)
  execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE=${WORK}/example.so -DDEST=${dest} ${ARGN} -P "${PLACE}"
                  RESULT_VARIABLE rc OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "PlaceExample.cmake failed: ${rc}")
  endif()
endfunction()
function(expect file text what)
  file(READ "${file}" got)
  if(NOT got STREQUAL text)
    message(FATAL_ERROR "${what}: ${file} holds '${got}', not '${text}'")
  endif()
endfunction()

# Building: nothing in place, then a newer example, then the user's own library.
set(placed "${WORK}/placed.so")
file(WRITE "${WORK}/example.so" "example 1")
place(-DPLACED=${placed})
expect("${dest}" "example 1" "placed where none was")
expect("${placed}" "example 1" "what was placed is remembered")
file(WRITE "${WORK}/example.so" "example 2")
place(-DPLACED=${placed})
expect("${dest}" "example 2" "the example placed before is replaced by the newer one")
file(WRITE "${dest}" "the user's library")
file(WRITE "${WORK}/example.so" "example 3")
place(-DPLACED=${placed})
expect("${dest}" "the user's library" "the user's library is kept")
place(-DPLACED=${placed})
expect("${dest}" "the user's library" "the user's library is kept at the next build")

# A library already there before the first build is the user's too.
file(REMOVE "${placed}")
place(-DPLACED=${placed})
expect("${dest}" "the user's library" "a library there before any placing is kept")

# Installing: the example installed before is recognised by the copy under its own name.
set(previous "${WORK}/bin/libD2AddFunctionsExample.so")
file(REMOVE "${dest}")
place(-DPREVIOUS=${previous})
expect("${dest}" "example 3" "installed where none was")
file(WRITE "${previous}" "example 3")
file(WRITE "${WORK}/example.so" "example 4")
place(-DPREVIOUS=${previous})
expect("${dest}" "example 4" "the example installed before is replaced")
file(WRITE "${dest}" "the user's library")
place(-DPREVIOUS=${previous})
expect("${dest}" "the user's library" "the user's library in the prefix is kept")
