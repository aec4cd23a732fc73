# Linux on another CPU with Debian's cross-compiler; included by
# linux-arm64.cmake, linux-armhf.cmake and linux-riscv64.cmake after they set
# linux_cpu (CMAKE_SYSTEM_PROCESSOR), linux_triplet (the compiler's prefix
# and its sysroot under /usr) and linux_qemu (qemu-user's name for the CPU).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${linux_cpu})
set(CMAKE_C_COMPILER ${linux_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${linux_triplet}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${linux_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Tests run under qemu-user. The guest's loader also looks in
# /lib/TRIPLET, where this machine keeps the libraries of the guest's
# architecture installed by multiarch (libc6:armhf, for the .deb's
# Depends) where there are any: another build of the C library than the
# loader's, which hangs the children it forks. LD_LIBRARY_PATH, searched
# first, holds the cross-compiler's libraries to the loader's own.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${linux_qemu} -L /usr/${linux_triplet}
    -E LD_LIBRARY_PATH=/usr/${linux_triplet}/lib)
