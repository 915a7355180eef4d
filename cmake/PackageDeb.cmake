# The Debian package: the three programs, the wizard's desktop entry and icons, man pages, bash
# completion for the command line, and the copyright file and changelog where Debian keeps them.
foreach(program kavrin-upgrade kavrin-upgrade-cli kavrin-sim)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

set(KAVRIN_PACKAGE_MAINTAINER "KAVRIN Firmware Upgrade authors <support@kavrin.example>"
    CACHE STRING "Maintainer of the Debian package, as 'Name <address>'")
# The release's date: the commit's (SOURCE_DATE_EPOCH, cmake/Reproducible.cmake), else the day
# of configuring.
string(TIMESTAMP KAVRIN_RELEASE_DATE "%a, %d %b %Y 00:00:00 +0000" UTC)
string(TIMESTAMP KAVRIN_RELEASE_MONTH "%B %Y" UTC)

set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
set(man_dir ${CMAKE_INSTALL_MANDIR}/man1)
set(kavrin_package_files "")  # made during the build

# Compressed as Debian wants it: best compression, no file name or time stamp inside.
function(kavrin_gzip file)
  add_custom_command(OUTPUT ${file}.gz
    COMMAND gzip -9nkf ${file}
    DEPENDS ${file}
    VERBATIM)
  set(kavrin_package_files ${kavrin_package_files} ${file}.gz PARENT_SCOPE)
endfunction()

# --- the wizard on the desktop -------------------------------------------------------------------
if(TARGET kavrin-upgrade)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/kavrin-upgrade.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  set(icons ${PROJECT_SOURCE_DIR}/resources/images)
  install(FILES ${icons}/kavrin-upgrade.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)
  foreach(size 48 64 128 256)
    install(FILES ${icons}/icons/kavrin-upgrade-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME kavrin-upgrade.png)
  endforeach()
  # The wizard takes no options of its own, so its page is written, not made from --help.
  configure_file(${kavrin_packaging_sources}/kavrin-upgrade.1.in ${kavrin_packaging_build}/kavrin-upgrade.1 @ONLY)
  kavrin_gzip(${kavrin_packaging_build}/kavrin-upgrade.1)
  install(FILES ${kavrin_packaging_build}/kavrin-upgrade.1.gz DESTINATION ${man_dir})
endif()

# --- man pages from --help ------------------------------------------------------------------------
# help2man turns the program's own --help and --version into the page, so the page always tells
# what the program does; packaging/NAME.h2m adds the sections --help has no room for.
find_program(KAVRIN_HELP2MAN help2man)
function(kavrin_man_page_from_help program summary)
  set(page ${kavrin_packaging_build}/${program}.1)
  set(extra ${kavrin_packaging_sources}/${program}.h2m)
  if(KAVRIN_HELP2MAN)
    add_custom_command(OUTPUT ${page}
      COMMAND ${KAVRIN_DATED} ${KAVRIN_HELP2MAN} --no-info --section=1 --name=${summary} --include=${extra} --output=${page}
              $<TARGET_FILE:${program}>
      DEPENDS ${program} ${extra}
      COMMENT "Writing the man page of ${program} from its --help"
      VERBATIM)
    kavrin_gzip(${page})
    set(kavrin_package_files ${kavrin_package_files} PARENT_SCOPE)
  else()
    # Building works without help2man; only packaging needs it, and says so.
    install(CODE "message(FATAL_ERROR \"The man page of ${program} needs help2man: install it \
(scripts/install-deps.sh packaging) and configure again.\")")
  endif()
  install(FILES ${page}.gz DESTINATION ${man_dir})
endfunction()
if(TARGET kavrin-upgrade-cli)
  kavrin_man_page_from_help(kavrin-upgrade-cli "upgrade the firmware of a KAVRIN receiver over a serial line")
endif()
if(TARGET kavrin-sim)
  kavrin_man_page_from_help(kavrin-sim "a simulated KAVRIN receiver on a pseudo-terminal")
endif()

# --- bash completion for the command line, made from its --help ----------------------------------
if(TARGET kavrin-upgrade-cli)
  set(completion ${kavrin_packaging_build}/bash-completion/kavrin-upgrade-cli)
  set(writer ${PROJECT_SOURCE_DIR}/cmake/WriteBashCompletion.cmake)
  set(template ${kavrin_packaging_sources}/kavrin-upgrade-cli.bash.in)
  add_custom_command(OUTPUT ${completion}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:kavrin-upgrade-cli> -DTEMPLATE=${template}
            -DOUTPUT=${completion} -P ${writer}
    DEPENDS kavrin-upgrade-cli ${writer} ${template}
    COMMENT "Writing the bash completion of kavrin-upgrade-cli from its --help"
    VERBATIM)
  list(APPEND kavrin_package_files ${completion})
  install(FILES ${completion} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endif()

# --- copyright and changelog ---------------------------------------------------------------------
# The copyright file in Debian's machine-readable form, made from LICENSE: its copyright line, and
# its terms as an indented block with "." for blank lines.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
if(NOT licence MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE: expected a 'Copyright (c) ...' line followed by the licence's terms")
endif()
set(KAVRIN_COPYRIGHT "${CMAKE_MATCH_1}")
string(REPLACE "\n\n" "\n.\n" terms "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " KAVRIN_LICENCE_TERMS " ${terms}")
configure_file(${kavrin_packaging_sources}/copyright.in ${kavrin_packaging_build}/copyright @ONLY)
install(FILES ${kavrin_packaging_build}/copyright DESTINATION ${doc_dir})

configure_file(${kavrin_packaging_sources}/changelog.in ${kavrin_packaging_build}/changelog @ONLY)
kavrin_gzip(${kavrin_packaging_build}/changelog)
install(FILES ${kavrin_packaging_build}/changelog.gz DESTINATION ${doc_dir})

# The Ansible playbook for a fleet of stations, an example to copy.
install(FILES ${kavrin_packaging_sources}/ansible/upgrade-receivers.yml
              ${kavrin_packaging_sources}/ansible/inventory.example.yml
        DESTINATION ${doc_dir}/examples/ansible)

add_custom_target(kavrin_package_files ALL DEPENDS ${kavrin_package_files})

# --- the package ---------------------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # kavrin-upgrade_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KAVRIN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link, found by dpkg-shlibdeps in the binaries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The wizard picks its face at run time; it looks as drawn with Liberation Sans.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-liberation)
set(CPACK_PACKAGE_DESCRIPTION
    "The wizard upgrades the firmware of a KAVRIN eLoran/GPS receiver over a serial
line and resets its settings to factory defaults. kavrin-upgrade-cli runs the
same upgrade from a terminal, for remote stations and scripts. The firmware
image, the settings-reset image and the release notes are built in.
kavrin-sim simulates a receiver on a pseudo-terminal for trying an upgrade
without hardware.

Serial ports belong to the group dialout: add yourself once with
'sudo usermod -aG dialout $USER' and log in again.")
