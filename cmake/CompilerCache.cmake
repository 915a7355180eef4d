# Compiles through ccache when it is installed (scripts/install-deps.sh installs it), so that a
# second build of the same sources, in this tree or in another clone on the same machine, takes
# its objects from the cache. The cache stays in ccache's own place, outside the checkout.
# Paths are hashed relative to the source root, and the working folder not at all, so that a
# fresh clone in another folder finds what an earlier one compiled. The locale is not hashed either
# (it changes only the language of the compiler's messages, and every warning stops the build), so
# the reproducibility check's first build, made under a locale of its own, finds the objects the
# test trees compiled. What is compiled never depends on it: ccache hands back exactly what the
# compiler made for the same input.
option(KAVRIN_CCACHE "Compile through ccache when it is installed" ON)
find_program(KAVRIN_CCACHE_PROGRAM ccache)
find_program(KAVRIN_ENV_PROGRAM env)
if(KAVRIN_CCACHE AND KAVRIN_CCACHE_PROGRAM AND KAVRIN_ENV_PROGRAM)
  set(launcher ${KAVRIN_ENV_PROGRAM} CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=true
               CCACHE_SLOPPINESS=locale ${KAVRIN_CCACHE_PROGRAM})
  foreach(lang C CXX)
    if(NOT CMAKE_${lang}_COMPILER_LAUNCHER)
      set(CMAKE_${lang}_COMPILER_LAUNCHER ${launcher})
    endif()
  endforeach()
  message(STATUS "Compiling through ${KAVRIN_CCACHE_PROGRAM}")
endif()
