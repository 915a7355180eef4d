# Test programs of several files parse the test framework's headers once, from a precompiled
# header, instead of once a file: those headers are most of what each test file costs to compile.
# ccache takes such compiles only when told that the precompiled header's defines and times are
# its to judge; the setting is given to these targets alone, so every other compile is cached as
# strictly as before.
function(kavrin_precompile_test_headers target)
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH sources count)
  if(count LESS 2)
    return()
  endif()
  target_precompile_headers(${target} PRIVATE ${ARGN})
  if(KAVRIN_CCACHE_LAUNCHER)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
      "${KAVRIN_ENV_PROGRAM};CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;${KAVRIN_CCACHE_LAUNCHER}")
  endif()
endfunction()
