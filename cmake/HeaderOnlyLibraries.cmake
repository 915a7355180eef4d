# CLI11 (the command line's options) and nlohmann-json (its JSON lines): header-only Debian packages,
# libcli11-dev and nlohmann-json3-dev. Natively through their own CMake packages. The Windows cross
# build uses the very same headers from the build machine, as they hold no platform code; only
# their own folders are put on its include path, never /usr/include itself, whose Linux headers
# would shadow MinGW's.
if(CMAKE_CROSSCOMPILING)
  set(host_headers ${CMAKE_BINARY_DIR}/host-headers)
  file(MAKE_DIRECTORY ${host_headers})
  foreach(library "CLI11::CLI11|CLI|CLI.hpp|libcli11-dev" "nlohmann_json::nlohmann_json|nlohmann|json.hpp|nlohmann-json3-dev")
    string(REPLACE "|" ";" fields "${library}")
    list(GET fields 0 target)
    list(GET fields 1 folder)
    list(GET fields 2 header)
    list(GET fields 3 package)
    find_path(KAVRIN_HOST_${folder}_INCLUDE_DIR ${folder}/${header} PATHS /usr/include /usr/local/include
              NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    if(NOT KAVRIN_HOST_${folder}_INCLUDE_DIR)
      message(FATAL_ERROR "${folder}/${header} not found on the build machine: install ${package} "
        "(scripts/install-deps.sh core).")
    endif()
    if(NOT EXISTS ${host_headers}/${folder})
      file(CREATE_LINK ${KAVRIN_HOST_${folder}_INCLUDE_DIR}/${folder} ${host_headers}/${folder} SYMBOLIC)
    endif()
    add_library(${target} INTERFACE IMPORTED)
    set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${host_headers})
  endforeach()
else()
  find_package(CLI11 2 CONFIG REQUIRED)
  find_package(nlohmann_json 3 CONFIG REQUIRED)
endif()
