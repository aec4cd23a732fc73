# Linux on arm64 (Debian: g++-aarch64-linux-gnu); tests run under qemu-user.
set(linux_cpu aarch64)
set(linux_triplet aarch64-linux-gnu)
set(linux_qemu aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
