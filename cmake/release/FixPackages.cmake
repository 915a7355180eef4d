# Runs inside cpack once the packages are made: makes each again in a fixed form, so that two
# builds of one commit give the same bytes, then writes SHA256SUMS beside them.
#   .deb: unpacked and built again by dpkg-deb, owner root, modes 755/644, every time
#         SOURCE_DATE_EPOCH (dpkg-deb sorts the entries and dates the ar members by it);
#   zip:  written again by rewrite_zip.py, entries sorted, modes 644/755, every time the epoch.
set(epoch "${CPACK_KAVRIN_SOURCE_DATE_EPOCH}")
set(here "${CMAKE_CURRENT_LIST_DIR}")

function(kavrin_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command} failed:\n${output}")
  endif()
endfunction()

function(kavrin_fix_deb package)
  set(root "${CPACK_TOPLEVEL_DIRECTORY}/fixed-deb")
  file(REMOVE_RECURSE "${root}")
  # Unpacked under a fixed umask: the modes are the package's, not the build's.
  kavrin_run(sh -c "umask 022 && exec dpkg-deb --raw-extract \"$0\" \"$1\"" "${package}" "${root}")
  # Modes as a package wants them, whatever the umask of the build: folders 755, files 644, and
  # 755 where anyone may run them.
  kavrin_run(chmod -R u+rwX,go+rX,go-w "${root}")
  kavrin_run(find "${root}" -exec touch --no-dereference "--date=@${epoch}" {} +)
  kavrin_run(sh -c "umask 022 && exec dpkg-deb --root-owner-group -Zxz -z9 --build \"$0\" \"$1\""
             "${root}" "${package}")
  file(REMOVE_RECURSE "${root}")
endfunction()

function(kavrin_fix_zip package)
  if(NOT CPACK_KAVRIN_PYTHON3)
    message(FATAL_ERROR "Rewriting ${package} needs Python 3: install it and configure again.")
  endif()
  kavrin_run("${CPACK_KAVRIN_PYTHON3}" "${here}/rewrite_zip.py" "${package}" "${epoch}")
endfunction()

if(NOT epoch STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
  foreach(package ${CPACK_PACKAGE_FILES})
    if(package MATCHES "\\.deb$")
      kavrin_fix_deb("${package}")
    elseif(package MATCHES "\\.zip$")
      kavrin_fix_zip("${package}")
    endif()
  endforeach()
endif()

# The packages' checksums, in the form `sha256sum -c SHA256SUMS` reads, beside the packages.
set(sums "")
foreach(package ${CPACK_PACKAGE_FILES})
  file(SHA256 "${package}" hash)
  get_filename_component(name "${package}" NAME)
  string(APPEND sums "${hash}  ${name}\n")
endforeach()
file(WRITE "${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS" "${sums}")
message(STATUS "Checksums written to ${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS")
