# 32-bit Windows with MinGW-w64 (Debian: g++-mingw-w64-i686-posix).
set(mingw_cpu i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
