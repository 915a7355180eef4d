# Runs inside cpack once the release's files are staged (and stripped), before they are packed:
# signs the Windows programs with Authenticode (osslsigncode) when a certificate and key are given,
# as cache variables of the build or as environment variables of the same names.
if(NOT DEFINED CPACK_KAVRIN_SIGNED_PROGRAMS)
  return()  # the Debian package: nothing to sign
endif()

# A cache variable's value, else the environment's.
macro(kavrin_signing_setting name)
  if(NOT "${CPACK_${name}}" STREQUAL "")
    set(${name} "${CPACK_${name}}")
  else()
    set(${name} "$ENV{${name}}")
  endif()
endmacro()
foreach(setting KAVRIN_SIGN_CERT KAVRIN_SIGN_KEY KAVRIN_SIGN_PASSWORD_FILE KAVRIN_SIGN_TIMESTAMP_URL)
  kavrin_signing_setting(${setting})
endforeach()

if(KAVRIN_SIGN_CERT STREQUAL "" AND KAVRIN_SIGN_KEY STREQUAL "")
  message(STATUS "The programs in the zip are NOT signed: no code-signing certificate given "
                 "(KAVRIN_SIGN_CERT and KAVRIN_SIGN_KEY; see README, \"Making a release\").")
  return()
endif()
foreach(file KAVRIN_SIGN_CERT KAVRIN_SIGN_KEY)
  if(NOT EXISTS "${${file}}")
    message(FATAL_ERROR "${file} is '${${file}}', which is not a file: signing needs both the certificate "
                        "(KAVRIN_SIGN_CERT) and its key (KAVRIN_SIGN_KEY).")
  endif()
endforeach()
if(NOT CPACK_KAVRIN_OSSLSIGNCODE)
  message(FATAL_ERROR "Signing the Windows programs needs osslsigncode: install it "
                      "(scripts/install-deps.sh packaging) and configure again.")
endif()

set(options -certs "${KAVRIN_SIGN_CERT}" -key "${KAVRIN_SIGN_KEY}" -h sha256 -n "KAVRIN Firmware Upgrade")
if(NOT KAVRIN_SIGN_PASSWORD_FILE STREQUAL "")
  list(APPEND options -readpass "${KAVRIN_SIGN_PASSWORD_FILE}")
endif()
if(NOT KAVRIN_SIGN_TIMESTAMP_URL STREQUAL "")
  list(APPEND options -ts "${KAVRIN_SIGN_TIMESTAMP_URL}")
elseif(NOT CPACK_KAVRIN_SOURCE_DATE_EPOCH STREQUAL "")
  # Without a time-stamp server the signature is dated by the commit, so that signing again with the
  # same key gives the same bytes.
  list(APPEND options -time "${CPACK_KAVRIN_SOURCE_DATE_EPOCH}")
endif()

foreach(program ${CPACK_KAVRIN_SIGNED_PROGRAMS})
  file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*/${program}"
       "${CPACK_TEMPORARY_DIRECTORY}/${program}")
  foreach(file ${staged})
    execute_process(COMMAND "${CPACK_KAVRIN_OSSLSIGNCODE}" sign ${options} -in "${file}" -out "${file}.signed"
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
      file(REMOVE "${file}.signed")
      message(FATAL_ERROR "Signing ${program} failed:\n${output}")
    endif()
    file(RENAME "${file}.signed" "${file}")
    message(STATUS "Signed ${program} (Authenticode, SHA-256)")
  endforeach()
endforeach()
