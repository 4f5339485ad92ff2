# cmake --install gives a working layout: the programs, the helper and the plug-in library
# side by side in the prefix's bin folder, and no test library.
#   cmake -DBUILD=<build folder> -DPREFIX=<empty folder> -P InstallTest.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${PREFIX}")

function(install_into)
  execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}" RESULT_VARIABLE rc OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${rc}")
  endif()
endfunction()

install_into()
foreach(name Druvik2 druvik2-addfunction D2AddFunctionsView)
  if(NOT EXISTS "${PREFIX}/bin/${name}" OR IS_DIRECTORY "${PREFIX}/bin/${name}")
    message(FATAL_ERROR "bin/${name} is not installed")
  endif()
  execute_process(COMMAND test -x "${PREFIX}/bin/${name}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "bin/${name} is not executable")
  endif()
endforeach()
file(SHA256 "${PREFIX}/bin/libD2AddFunctions.so" placed)
file(SHA256 "${PREFIX}/bin/libD2AddFunctionsExample.so" example)
if(NOT placed STREQUAL example)
  message(FATAL_ERROR "bin/libD2AddFunctions.so is not the example library")
endif()
file(GLOB testLibraries "${PREFIX}/*/libD2AddFunctionsTest*")
if(testLibraries)
  message(FATAL_ERROR "test libraries installed: ${testLibraries}")
endif()

# The installed helper runs a function of the installed library on a picture of none:
# with wrong arguments it refuses before anything else.
execute_process(COMMAND "${PREFIX}/bin/druvik2-addfunction" RESULT_VARIABLE rc ERROR_QUIET)
if(NOT rc EQUAL 64)
  message(FATAL_ERROR "the installed helper does not run: ${rc}")
endif()

# Installing again keeps a library that the user put in place.
file(WRITE "${PREFIX}/bin/libD2AddFunctions.so" "the user's library")
install_into()
file(READ "${PREFIX}/bin/libD2AddFunctions.so" kept)
if(NOT kept STREQUAL "the user's library")
  message(FATAL_ERROR "installing overwrote the user's library")
endif()
