# Linux on 32-bit Arm, ARMv7 with hard float as Debian's armhf has it
# (g++-arm-linux-gnueabihf): no NEON promised, so the NEON kernel is built
# for that file alone and chosen at run time. Tests run under qemu-user;
# QEMU_CPU picks the CPU it emulates (the linux-armhf test presets).
set(linux_cpu armv7l)
set(linux_triplet arm-linux-gnueabihf)
set(linux_qemu arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
