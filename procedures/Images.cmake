# The firmware image, the settings-reset image and the release notes travel inside every program
# that links kavrin_images. Which files: KAVRIN_FIRMWARE_HEX, KAVRIN_FRAMRESET_HEX and
# KAVRIN_RELEASENOTES (top-level cache paths; ours by default, a release's real ones on demand).
# Each image is checked in full by kavrin-hexcheck before it is embedded.

# --- every build carries all three items -------------------------------------------------------
# Without an item the program would show no notes or upload nothing, so a missing, empty or
# unusable file stops the configuration instead.
set(release_notes_limit 1048576)
foreach(item KAVRIN_FIRMWARE_HEX KAVRIN_FRAMRESET_HEX KAVRIN_RELEASENOTES)
  set(path "${${item}}")
  if(path STREQUAL "" OR NOT EXISTS "${path}" OR IS_DIRECTORY "${path}")
    message(FATAL_ERROR "${item} is '${path}', which is not a file. Every build embeds the firmware "
      "image, the settings-reset image and the release notes: give ${item} the path of an existing file.")
  endif()
  if(path MATCHES "[\"\n\\\\]")
    message(FATAL_ERROR "${item} is '${path}': a path with a double quote, a backslash or a line "
      "break cannot be embedded; use forward slashes and a plain file name.")
  endif()
  file(SIZE "${path}" size)
  if(size EQUAL 0)
    message(FATAL_ERROR "${item} is '${path}', which is empty. Every embedded item must have content.")
  endif()
endforeach()
file(SIZE "${KAVRIN_RELEASENOTES}" size)
if(size GREATER release_notes_limit)
  message(FATAL_ERROR "KAVRIN_RELEASENOTES is '${KAVRIN_RELEASENOTES}', ${size} bytes: release notes "
    "of more than ${release_notes_limit} bytes are not meant for the first page.")
endif()
# The notes are not checked at build time, so a change to them re-runs the checks above.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${KAVRIN_RELEASENOTES}")

# --- the build-time check of the images ---------------------------------------------------------
add_executable(kavrin-hexcheck HexCheckMain.cpp)
target_link_libraries(kavrin-hexcheck PRIVATE kavrin_hexcheck kavrin_warnings)

# The check runs kavrin-hexcheck during the build. In a cross build CMake runs an executable
# target through CMAKE_CROSSCOMPILING_EMULATOR (e.g. wine); without one, give the path of a
# kavrin-hexcheck built for the build machine.
set(KAVRIN_HOST_HEXCHECK "" CACHE FILEPATH
  "kavrin-hexcheck built for the build machine, for cross builds without an emulator (optional)")
if(KAVRIN_HOST_HEXCHECK)
  set(hexcheck_command "${KAVRIN_HOST_HEXCHECK}")
elseif(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(FATAL_ERROR "Cross build: the images are checked by running kavrin-hexcheck before they are "
    "embedded, and this build's own cannot run here. Set CMAKE_CROSSCOMPILING_EMULATOR (e.g. wine), or "
    "set KAVRIN_HOST_HEXCHECK to a kavrin-hexcheck built for this machine (any native build of this project "
    "makes one).")
else()
  set(hexcheck_command kavrin-hexcheck)
endif()

# Checks one image when it or the checker changes; the stamp is what the embedding waits for.
function(kavrin_check_image name path)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/checked/${name}.ok)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${hexcheck_command} ${path}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${path} ${hexcheck_command}
    COMMENT "Checking the Intel HEX image ${path}"
    VERBATIM)
  set(image_checks ${image_checks} ${stamp} PARENT_SCOPE)
endfunction()
set(image_checks "")
kavrin_check_image(firmware "${KAVRIN_FIRMWARE_HEX}")
kavrin_check_image(framreset "${KAVRIN_FRAMRESET_HEX}")

# --- embedding -----------------------------------------------------------------------------------
# An OBJECT library: its objects go straight into each program that links it, so the items are
# always there. (A resource object inside a static library would be dropped by the linker, as
# nothing refers to it by symbol.) Neither an .incbin nor a resource file tells the build which
# files it reads, hence OBJECT_DEPENDS: a changed image re-embeds, and only after its check.
set(embedded_files ${KAVRIN_FIRMWARE_HEX} ${KAVRIN_FRAMRESET_HEX} ${KAVRIN_RELEASENOTES})
if(WIN32)
  enable_language(RC)
  set(embedding_source ${CMAKE_CURRENT_BINARY_DIR}/images.rc)
  configure_file(EmbeddedImages.rc.in ${embedding_source} @ONLY)
  set(lookup_source EmbeddedImagesWin32.cpp)
elseif(CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
  enable_language(ASM)
  set(embedding_source ${CMAKE_CURRENT_BINARY_DIR}/EmbeddedImages.S)
  configure_file(EmbeddedImages.S.in ${embedding_source} @ONLY)
  set(lookup_source EmbeddedImagesElf.cpp)
else()
  message(FATAL_ERROR "No way to embed the images for ${CMAKE_SYSTEM_NAME} (${CMAKE_EXECUTABLE_FORMAT}) yet.")
endif()
set_source_files_properties(${embedding_source} PROPERTIES OBJECT_DEPENDS "${embedded_files};${image_checks}")

add_library(kavrin_images OBJECT ${lookup_source} ${embedding_source} ${image_checks})
target_include_directories(kavrin_images PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kavrin_images PRIVATE kavrin_warnings)
