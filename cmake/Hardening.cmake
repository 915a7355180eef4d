# Hardened programs: the protections a Debian package gets from `dpkg-buildflags` with
# hardening=+all, and on Windows what MinGW-w64 offers of them. Every target of the build gets them,
# the tests included, so that what is tested is what ships.
#   Linux:   -fstack-protector-strong, -D_FORTIFY_SOURCE=2, -fstack-clash-protection,
#            -fcf-protection, -Wl,-z,relro,-z,now, PIE.
#   Windows: -fstack-protector-strong (its libssp linked statically: no DLL more) and
#            -D_FORTIFY_SOURCE=2; binutils' PE defaults stay (DYNAMIC_BASE, NX_COMPAT,
#            HIGH_ENTROPY_VA).
# Fortify needs optimisation: a build without it (Debug) goes without, as do sanitizer builds,
# whose own checks replace it and whose interceptors the checking variants would bypass.
option(KAVRIN_HARDENING "Build with stack protector, fortified libc calls, RELRO/BIND_NOW, PIE" ON)
if(NOT KAVRIN_HARDENING OR MSVC OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  return()
endif()

# Level 2: gcc 12 supports level 3, but with it more calls grow run-time checks of object sizes
# that the compiler cannot always prove, and Debian's own packages use 2.
set(kavrin_fortify_level 2)
set(kavrin_sanitized OFF)
if("${CMAKE_CXX_FLAGS} ${CMAKE_C_FLAGS}" MATCHES "-fsanitize=")
  set(kavrin_sanitized ON)
endif()

# Options for the code we compile (C, C++, assembler), never for the resource compiler.
set(code "$<COMPILE_LANGUAGE:C,CXX,ASM>")
set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
add_compile_options("$<${code}:-fstack-protector-strong>")
if(NOT kavrin_sanitized)
  # Undefined first: a compiler that defines it itself would otherwise warn of the redefinition.
  add_compile_options("$<$<AND:${code},${optimised}>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=${kavrin_fortify_level}>")
endif()

if(WIN32)
  # The driver links libssp for the stack protector and the fortified calls when it sees the
  # option at link time too; with -static it is the static one.
  add_link_options(-fstack-protector-strong)
else()
  add_compile_options("$<${code}:-fstack-clash-protection>")
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i.86")
    add_compile_options("$<${code}:-fcf-protection>")
  endif()
  add_link_options(LINKER:-z,relro LINKER:-z,now)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES C CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
