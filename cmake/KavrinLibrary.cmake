# kavrin_library(NAME SOURCES ... [DEPENDS ...]): the static library of one folder. Its headers are
# included from the source root ("Comport/comm.h"), and it links exactly the folders it includes.
function(kavrin_library name)
  cmake_parse_arguments(arg "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${arg_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${arg_DEPENDS} PRIVATE kavrin_warnings)
endfunction()
