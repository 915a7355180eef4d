# What a release holds and how it is packed. `cmake --build build --target package` (CPack) makes
# the Debian package in a Linux build and the zip in the Windows build. Every program of the release
# installs from here, whichever folder defines it, so a new front end needs no install rule of its
# own. The one version number is PROJECT_VERSION: the programs, the man pages, the package.
include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME kavrin-upgrade)
set(CPACK_PACKAGE_VENDOR "the KAVRIN Firmware Upgrade authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "firmware upgrade wizard for KAVRIN eLoran/GPS receivers")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# Directories CPack creates itself get the usual modes, whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(kavrin_packaging_sources ${PROJECT_SOURCE_DIR}/packaging)  # templates and expected contents
set(kavrin_packaging_build ${PROJECT_BINARY_DIR}/packaging)     # files made for the package

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/PackageZip.cmake)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/PackageDeb.cmake)
endif()
# Signing, archives in a fixed form, SHA256SUMS.
include(${CMAKE_CURRENT_LIST_DIR}/ReleaseArtifacts.cmake)

include(CPack)
