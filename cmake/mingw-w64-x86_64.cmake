# Cross-builds the note for 64-bit Windows with Debian's mingw-w64 (posix threads, GCC 12):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# scripts/build-windows.sh does this, with the code page 932 table tool built natively first.
# Programs built here run on this machine under Wine, through the wine64 loader, so that CTest
# runs the unit tests as it runs them on Linux.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(vokil_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${vokil_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${vokil_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${vokil_mingw}-windres)

# The posix runtime's threads live in libwinpthread-1.dll, which -static-libgcc and
# -static-libstdc++ still leave to be found beside the program: -static links everything in,
# so that vokil.exe and the test programs import only the system's own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# The note starts at wWinMain, built with -municode so that its command line and every path stay
# UTF-16 as the wide APIs take them. That flag makes the runtime call wmain or wWinMain, so it
# goes on the note's own program (platform/win32/CMakeLists.txt adds it), not on every program:
# the test programs start at GoogleTest's main.

# The loader itself rather than the wine wrapper, which prints a hint about wine32 on each run.
find_program(VOKIL_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(VOKIL_WINE64 NAMES wine64)
if(VOKIL_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VOKIL_WINE64})
endif()

# Libraries and headers only from the mingw sysroot; the build machine's programs still run.
set(CMAKE_FIND_ROOT_PATH /usr/${vokil_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
