# Cross build for 64-bit Windows with MinGW-w64, run and tested here under Wine.
#   cmake --preset windows        (or: cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KAVRIN_MINGW_TRIPLE x86_64-w64-mingw32)
# The posix thread model: with the plain (win32 model) names std::thread and std::mutex do not
# compile, and GoogleTest needs them.
set(CMAKE_C_COMPILER ${KAVRIN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KAVRIN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KAVRIN_MINGW_TRIPLE}-windres)

# Libraries and headers come from the MinGW sysroot only, never from the host; GoogleTest is built
# from source (cmake/GTestSetup.cmake), so no package of the host's is ever picked up either.
set(CMAKE_FIND_ROOT_PATH /usr/${KAVRIN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Self-contained executables: no libstdc++, libgcc or winpthread DLLs to ship beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Programs of this build that run here (the image check, the tests) run through Wine, with its own
# diagnostics silenced, by run_under_wine.py: it starts a program again only when Wine failed to
# start it, never one that ran. scripts/test-windows.sh prepares the prefix and starts the
# wineserver first.
find_program(KAVRIN_WINE NAMES wine wine64)
find_program(KAVRIN_WINESERVER NAMES wineserver)
find_program(KAVRIN_PYTHON3 NAMES python3)
if(KAVRIN_WINE AND KAVRIN_WINESERVER AND KAVRIN_PYTHON3)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KAVRIN_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/run_under_wine.py
      --wineserver ${KAVRIN_WINESERVER} ${KAVRIN_WINE})
endif()
