# What the package target does beyond CPack's own work, so that a release can be trusted:
#   - signs the Windows programs with Authenticode when a certificate is given (before zipping);
#   - makes the .deb and the zip again in a fixed form: entries sorted, owner root, modes 644/755,
#     every time SOURCE_DATE_EPOCH (cmake/Reproducible.cmake), so that two builds of one commit
#     give the same bytes;
#   - writes SHA256SUMS beside the package.
# The scripts run inside cpack (cmake/release/), which sees only CPACK_* variables.

set(CPACK_KAVRIN_SOURCE_DATE_EPOCH "${KAVRIN_SOURCE_DATE_EPOCH}")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/release/CPackEnvironment.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/release/SignPrograms.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/release/FixPackages.cmake)

# --- Authenticode signing of the Windows programs ------------------------------------------------
# The certificate and its key come from the release engineer, never from the repository: as cache
# variables here, or as environment variables of the same names when the zip is made. A key with a
# password takes it from a file (KAVRIN_SIGN_PASSWORD_FILE), so that it shows in no command line.
if(WIN32)
  set(KAVRIN_SIGN_CERT "" CACHE FILEPATH "Code-signing certificate (PEM or DER; with its chain) for the Windows programs")
  set(KAVRIN_SIGN_KEY "" CACHE FILEPATH "Private key of KAVRIN_SIGN_CERT")
  set(KAVRIN_SIGN_PASSWORD_FILE "" CACHE FILEPATH "File holding the password of KAVRIN_SIGN_KEY, if it has one")
  set(KAVRIN_SIGN_TIMESTAMP_URL "" CACHE STRING "RFC 3161 time-stamp server for the signatures (optional)")
  find_program(KAVRIN_OSSLSIGNCODE osslsigncode)
  find_program(KAVRIN_PYTHON3 NAMES python3 python)  # rewrites the zip
  foreach(setting KAVRIN_SIGN_CERT KAVRIN_SIGN_KEY KAVRIN_SIGN_PASSWORD_FILE KAVRIN_SIGN_TIMESTAMP_URL
                  KAVRIN_OSSLSIGNCODE KAVRIN_PYTHON3)
    set(CPACK_${setting} "${${setting}}")
  endforeach()
  set(CPACK_KAVRIN_SIGNED_PROGRAMS kavrin-upgrade.exe kavrin-upgrade-cli.exe)
endif()

# The Qt wizard's resources are dated by the commit, not by the files' times in this checkout.
if(TARGET kavrin_wizard_qt)
  kavrin_dated_folders(${PROJECT_SOURCE_DIR}/wizard/qt)
endif()
