# The browser page's kernel: WebAssembly modules built by Debian's clang and
# lld for wasm32-wasi. Headers come from wasi-libc and libc++-14-dev-wasm32;
# the modules link nothing of WASI's start-up and import nothing.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
find_program(DROMLISH_WASM_CXX NAMES clang++-14 clang++ REQUIRED)
set(CMAKE_CXX_COMPILER ${DROMLISH_WASM_CXX})
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_SYSROOT /usr)
set(CMAKE_CXX_FLAGS_INIT
    "-isystem /usr/lib/llvm-14/include/wasm32-wasi/c++/v1 -isystem /usr/include/wasm32-wasi")
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-fuse-ld=lld -nostdlib -nostartfiles -Wl,--no-entry -L/usr/lib/wasm32-wasi")
# Compiler checks build a static library: a test program would need WASI's
# start-up files, which the modules do without.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
