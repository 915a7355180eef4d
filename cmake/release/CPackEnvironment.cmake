# Read by cpack before it installs, strips and packs: the tools it runs date their output by the
# commit, however cpack is started (the package target, or cpack by hand). binutils' strip, for
# one, writes the time into a Windows program's header.
if(NOT "${CPACK_KAVRIN_SOURCE_DATE_EPOCH}" STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_KAVRIN_SOURCE_DATE_EPOCH}")
endif()
