# 64-bit Windows with MinGW-w64 (Debian: g++-mingw-w64-x86-64-posix).
set(mingw_cpu x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
