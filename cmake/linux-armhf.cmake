# Linux on 32-bit Arm, ARMv7 with hard float as Debian's armhf has it
# (g++-arm-linux-gnueabihf): no NEON promised, so the NEON kernel is built
# for that file alone and chosen at run time. Tests run under qemu-user;
# QEMU_CPU picks the CPU it emulates (the linux-armhf test presets).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The guest's loader reads this machine's /etc/ld.so.cache, which names the
# libraries of this architecture installed by multiarch (libc6:armhf, for
# the .deb's Depends) where there are any: another build of the C library
# than the loader's, which hangs the children it forks. The path holds the
# cross-compiler's libraries to the loader's own.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /usr/arm-linux-gnueabihf -E LD_LIBRARY_PATH=/usr/arm-linux-gnueabihf/lib)
