# Linux on 64-bit RISC-V, RV64GC (g++-riscv64-linux-gnu); tests run under
# qemu-user.
set(linux_cpu riscv64)
set(linux_triplet riscv64-linux-gnu)
set(linux_qemu riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
