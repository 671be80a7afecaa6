# Cross build of the Windows programs on Linux with Debian's mingw-w64
# (packages g++-mingw-w64-x86-64-posix and mingw-w64-tools):
#
#   cmake -S . -B build-windows --toolchain cmake/mingw-w64.cmake
#
# The programs are linked statically (the C++ library, libgcc and winpthread
# included), so the .exe files run on Windows without any extra DLL. The
# tests run under wine (see cmake/wine-run.in).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TARSIER_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TARSIER_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARSIER_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TARSIER_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TARSIER_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# zlib (package libz-mingw-w64-dev) from its static library, not its DLL.
set(ZLIB_USE_STATIC_LIBS ON)
