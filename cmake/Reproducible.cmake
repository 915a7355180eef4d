# Reproducible builds: two builds of the same commit give the same bytes, whichever folder they are
# made in, whenever, under whatever umask and locale (scripts/check-reproducible.sh proves it).
#   - One date for everything dated: SOURCE_DATE_EPOCH, the commit's time unless the environment
#     gives one. Configure-time dates (string(TIMESTAMP)) and the tools run during the build that
#     would stamp the current time (help2man, Qt's resource compiler) use it.
#   - No build folder or source folder in what is compiled: -ffile-prefix-map turns them into
#     relative paths in debug information and __FILE__, the same with ccache and without.
#   - No link time in the Windows executables' headers.
#   - The archives are made in a fixed order with fixed owners, modes and times
#     (cmake/ReleaseArtifacts.cmake).

if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(KAVRIN_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  set(KAVRIN_SOURCE_DATE_EPOCH "")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                    OUTPUT_VARIABLE KAVRIN_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE status ERROR_QUIET)
    if(NOT status EQUAL 0)
      set(KAVRIN_SOURCE_DATE_EPOCH "")
    endif()
  endif()
endif()
if(NOT KAVRIN_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  # A source tree without its history (an unpacked archive, say): the dates are today's.
  message(STATUS "No commit to date this build by and no SOURCE_DATE_EPOCH: dates are the build's own")
  set(KAVRIN_SOURCE_DATE_EPOCH "")
else()
  # string(TIMESTAMP) of this configuration run reads it from the environment.
  set(ENV{SOURCE_DATE_EPOCH} ${KAVRIN_SOURCE_DATE_EPOCH})
endif()

# Every path is written as seen from the build folder: a file of the build folder by its path in
# it, any other file of the source tree as "../<path>" (the build folder's way up to the source
# root). ccache hands the compiler exactly these relative paths (CCACHE_BASEDIR, see
# cmake/CompilerCache.cmake), so an object is the same whether ccache compiled it, took it from its
# cache, or was not used at all. The later option is tried first.
set(code "$<COMPILE_LANGUAGE:C,CXX,ASM>")
file(RELATIVE_PATH source_from_build ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
if(NOT source_from_build STREQUAL "")
  string(REGEX REPLACE "/+$" "" source_from_build "${source_from_build}")
  string(APPEND source_from_build "/")
endif()
add_compile_options("$<${code}:-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=${source_from_build}>"
                    "$<${code}:-ffile-prefix-map=${CMAKE_BINARY_DIR}/=>")

if(WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # The PE header's time stamp would otherwise be the time of linking.
  add_link_options(LINKER:--no-insert-timestamp)
endif()

# Tools run during the build that date their output see SOURCE_DATE_EPOCH: a command given as
# ${KAVRIN_DATED} TOOL ... (help2man), or every custom command of a folder given to
# kavrin_dated_folders (Qt's resource compiler). Only those: the date changes with every commit,
# and each change runs them again.
set(KAVRIN_DATED "")
if(KAVRIN_SOURCE_DATE_EPOCH)
  set(KAVRIN_DATED ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${KAVRIN_SOURCE_DATE_EPOCH})
endif()
function(kavrin_dated_folders)
  if(KAVRIN_DATED)
    string(REPLACE ";" " " launcher "${KAVRIN_DATED}")
    set_property(DIRECTORY ${ARGN} PROPERTY RULE_LAUNCH_CUSTOM "${launcher}")
  endif()
endfunction()
