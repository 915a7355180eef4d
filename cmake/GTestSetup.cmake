# GoogleTest: the host's package natively; built from Debian's sources when cross-compiling,
# so a Windows build never picks up the host's Linux libraries.
if(CMAKE_CROSSCOMPILING)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
    add_library(GTest::gmock ALIAS gmock)
  endif()
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# Registers with CTest the cases of a GoogleTest program that is also built for Windows. Natively
# each case is a test of its own (gtest_discover_tests, with the options given). In a cross build
# the program runs under Wine once as a whole and writes a report of every case to
# test-reports/TARGET.xml in the build folder, by which cmake/run_under_wine.py judges the run:
# each Wine launch costs a second or more, and every launch is one more chance for Wine to fail to
# start a program. Per-case options do not apply to a whole program, which runs under the test
# preset's time limit.
function(kavrin_add_gtests target)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${target} COMMAND ${target} --gtest_output=xml:test-reports/${target}.xml
             WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  else()
    gtest_discover_tests(${target} ${ARGN})
  endif()
endfunction()
