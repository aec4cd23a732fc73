# Windows with MinGW-w64; included by mingw-i686.cmake and mingw-x86_64.cmake
# after they set mingw_cpu (i686 or x86_64).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${mingw_cpu})
set(CMAKE_C_COMPILER ${mingw_cpu}-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_cpu}-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_cpu}-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_cpu}-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Tests run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
