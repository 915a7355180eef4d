# Image signatures: minisign's format, checked with libgcrypt (Ed25519 and BLAKE2b-512). On Linux
# the shared library of the system; on Windows libgcrypt and libgpg-error are linked statically,
# so the command line stays one file (LGPL: the program's whole source is published under the MIT
# licence, so anyone can relink it against a changed libgcrypt; docs/signing.md says how).
if(WIN32)
  find_path(GCRYPT_INCLUDE_DIR gcrypt.h REQUIRED)
  find_library(GCRYPT_LIBRARY NAMES libgcrypt.a REQUIRED)
  find_library(GPG_ERROR_LIBRARY NAMES libgpg-error.a REQUIRED)
  add_library(kavrin_gcrypt INTERFACE)
  target_include_directories(kavrin_gcrypt SYSTEM INTERFACE ${GCRYPT_INCLUDE_DIR})
  target_link_libraries(kavrin_gcrypt INTERFACE ${GCRYPT_LIBRARY} ${GPG_ERROR_LIBRARY} ws2_32)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(GCRYPT REQUIRED IMPORTED_TARGET libgcrypt)
  add_library(kavrin_gcrypt INTERFACE)
  target_link_libraries(kavrin_gcrypt INTERFACE PkgConfig::GCRYPT)
endif()

set(signing_sources Base64.cpp MinisignFormat.cpp SignatureCrypto.cpp TrustedKeys.cpp ImageSignature.cpp
    SignedImageFile.cpp)
if(WIN32)
  list(APPEND signing_sources LocalKeysWin32.cpp)
else()
  list(APPEND signing_sources LocalKeysPosix.cpp)
endif()
kavrin_library(kavrin_signing SOURCES ${signing_sources} DEPENDS kavrin_hexcheck kavrin_gcrypt)

# The release's trusted keys: primary, backup and revoked ids, compiled into the programs that
# check image files.
set(KAVRIN_TRUSTED_KEYS "${PROJECT_SOURCE_DIR}/resources/keys/trusted-keys.txt" CACHE FILEPATH
  "The list of the release's public keys (primary, backup, revoked) built into the command line")
# Whether --unsigned is offered. Releases keep it; a site that must never send an unsigned image
# builds with OFF.
option(KAVRIN_ALLOW_UNSIGNED "Offer --unsigned, which sends image files without a signature check" ON)

# kavrin_trusted_key_sources(TARGET KEYS_FILE LOCAL_FOLDER): compiles a key list and the local key
# folder into one program. The command line gets the release's list and /etc/kavrin-upgrade/keys.d;
# the tests' programs get throwaway keys and a folder of the build.
set(KAVRIN_KEY_SOURCES_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/TrustedKeySources.cpp.in CACHE INTERNAL "")
function(kavrin_trusted_key_sources target keys_file local_folder)
  file(READ "${keys_file}" KEYS_TEXT)
  if(KEYS_TEXT MATCHES "\\)kavrinkeys\"")
    message(FATAL_ERROR "${keys_file} cannot be compiled in: it contains )kavrinkeys\"")
  endif()
  set(LOCAL_FOLDER "${local_folder}")
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}-trusted-keys.cpp)
  configure_file(${KAVRIN_KEY_SOURCES_TEMPLATE} ${source} @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${keys_file}")
  target_sources(${target} PRIVATE ${source})
endfunction()

# A release built with images of its own (KAVRIN_FIRMWARE_HEX or KAVRIN_FRAMRESET_HEX naming other
# files than the repository's) embeds them only when a trusted key of KAVRIN_TRUSTED_KEYS signed
# them: kavrin-sigcheck checks each IMAGE.minisig before the embedding, and a failure stops the
# build. The repository's own images are the project's test images and carry no signature.
add_executable(kavrin-sigcheck SignatureCheckMain.cpp)
target_link_libraries(kavrin-sigcheck PRIVATE kavrin_signing kavrin_warnings)
set(signature_checks "")
foreach(image firmware framreset)
  string(TOUPPER "KAVRIN_${image}_HEX" variable)
  set(kind firmware)
  if(image STREQUAL "framreset")
    set(kind settings-reset)
  endif()
  if(NOT "${${variable}}" STREQUAL "${PROJECT_SOURCE_DIR}/resources/${image}.hex")
    if(NOT EXISTS "${${variable}}.minisig")
      message(FATAL_ERROR "${variable} is '${${variable}}', an image of this release's own, and "
        "'${${variable}}.minisig' does not exist. A release embeds only images a trusted key signed: "
        "sign it with minisign (docs/signing.md).")
    endif()
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/checked/${image}.signed)
    add_custom_command(OUTPUT ${stamp}
      COMMAND kavrin-sigcheck ${KAVRIN_TRUSTED_KEYS} ${kind} ${${variable}}
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      DEPENDS ${${variable}} ${${variable}}.minisig ${KAVRIN_TRUSTED_KEYS} kavrin-sigcheck
      COMMENT "Checking the signature of ${${variable}}"
      VERBATIM)
    list(APPEND signature_checks ${stamp})
  endif()
endforeach()
if(signature_checks)
  add_custom_target(kavrin_image_signatures DEPENDS ${signature_checks})
  add_dependencies(kavrin_images kavrin_image_signatures)
endif()
