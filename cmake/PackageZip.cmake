# The Windows release: one zip to unpack anywhere, holding the programs and, as text with CR LF line
# ends that every Windows editor shows as lines, a README for Windows users, the release notes and
# the licence.
# Nothing else: the programs carry everything they need. What goes into the zip is installed as the
# component "zip", and the zip takes that component only, so an install rule elsewhere (a program
# into bin/, say) cannot slip a second copy in.
foreach(program kavrin-upgrade kavrin-upgrade-cli)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION . COMPONENT zip)
  endif()
endforeach()

set(kavrin_zip_texts "")
function(kavrin_windows_text name source)
  set(text ${kavrin_packaging_build}/${name})
  add_custom_command(OUTPUT ${text}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${source} -DOUTPUT=${text} -P ${PROJECT_SOURCE_DIR}/cmake/WriteCrlfText.cmake
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/WriteCrlfText.cmake
    COMMENT "Writing ${name} with CR LF line ends"
    VERBATIM)
  install(FILES ${text} DESTINATION . COMPONENT zip)
  set(kavrin_zip_texts ${kavrin_zip_texts} ${text} PARENT_SCOPE)
endfunction()
# The README for Windows users: unpacking, the wizard, the command line, the transcript, support.
# The developer README stays in the source.
kavrin_windows_text(README.txt ${kavrin_packaging_sources}/README-windows.txt)
# The Ansible playbook for a fleet of stations, as the Debian package has it.
install(FILES ${kavrin_packaging_sources}/ansible/upgrade-receivers.yml
              ${kavrin_packaging_sources}/ansible/inventory.example.yml
        DESTINATION examples/ansible COMPONENT zip)
# The very notes the programs carry.
kavrin_windows_text(RELEASE-NOTES.txt ${KAVRIN_RELEASENOTES})
kavrin_windows_text(LICENSE.txt ${PROJECT_SOURCE_DIR}/LICENSE)
# The command line links libgcrypt and libgpg-error statically: their licence and how to relink.
kavrin_windows_text(THIRD-PARTY.txt ${kavrin_packaging_sources}/third-party-windows.txt)
kavrin_windows_text(LGPL-2.1.txt /usr/share/common-licenses/LGPL-2.1)
add_custom_target(kavrin_zip_texts ALL DEPENDS ${kavrin_zip_texts})

set(CPACK_GENERATOR ZIP)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL zip)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-win64)
# Explorer's "Extract all" already makes a folder named after the zip; one inside it would be a
# second level to click through.
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY OFF)
