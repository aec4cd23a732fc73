# The conversion's vector kernels, in one list that the program
# (src/CMakeLists.txt), the page's WebAssembly module (web/), the tests
# (tests/CMakeLists.txt) and the static checks (.ci/run) all take. The
# plain reference, pack_block_scalar, is in src/pack_block.cpp beside the
# table that chooses among them (CONTRIBUTING.md: "A new kernel").
#
# Kernel NAME is the function pack_block_NAME in src/pack_block_NAME.cpp,
# and "NAME" in the variant table. Every file is built for every target:
# where the target lacks its instructions it holds nothing. For each:
#   dromlish_kernel_NAME_family  the processors whose programs hold it:
#                                x86 (32- and 64-bit), arm (32- and
#                                64-bit) or wasm32 (the page's SIMD module)
#   dromlish_kernel_NAME_flags   the flags its file alone is built with
#                                where the target does not promise its
#                                instructions (32-bit Arm: NEON, where the
#                                compiler is not g++, under which the
#                                kernel's functions name it themselves; the
#                                page's SIMD module: WebAssembly SIMD); x86
#                                kernels name their instruction set on their
#                                functions and take none.
#
# Run as a script (cmake -P cmake/kernels.cmake), it prints one line a
# kernel: its family and its file, from the top of the tree.
set(dromlish_kernels ssse3 avx2 neon wasm_simd)

set(dromlish_kernel_ssse3_family x86)
set(dromlish_kernel_avx2_family x86)
set(dromlish_kernel_neon_family arm)
set(dromlish_kernel_neon_flags -mfpu=neon)
set(dromlish_kernel_wasm_simd_family wasm32)
set(dromlish_kernel_wasm_simd_flags -msimd128)

# The page's module with the WebAssembly SIMD variants is built with this
# definition; its variant tables (src/pack_block.cpp and the module's own)
# then hold them. The module without it holds the references alone.
set(dromlish_wasm_simd_module_definition DROMLISH_KERNELS_WASM_SIMD)

get_filename_component(dromlish_kernel_dir "${CMAKE_CURRENT_LIST_DIR}/../src" ABSOLUTE)
set(dromlish_kernel_files)
foreach(kernel IN LISTS dromlish_kernels)
  set(dromlish_kernel_${kernel}_file ${dromlish_kernel_dir}/pack_block_${kernel}.cpp)
  list(APPEND dromlish_kernel_files ${dromlish_kernel_${kernel}_file})
endforeach()

# dromlish_cpu_family(PROCESSOR OUT): the family (x86, arm, wasm32 or
# other) of a CMAKE_SYSTEM_PROCESSOR.
function(dromlish_cpu_family processor out)
  string(TOLOWER "${processor}" cpu)
  if(cpu MATCHES "^(x86_64|amd64|i[3-6]86|x86)$")
    set(family x86)
  elseif(cpu MATCHES "^(aarch64|arm64|arm|armv[67].*)$")
    set(family arm)
  elseif(cpu STREQUAL "wasm32")
    set(family wasm32)
  else()
    set(family other)
  endif()
  set(${out} ${family} PARENT_SCOPE)
endfunction()

# dromlish_kernels_of(FAMILY OUT_NAMES OUT_FILES): the kernels a program
# of that family holds, by name and by file, in the list's order.
function(dromlish_kernels_of family out_names out_files)
  set(names)
  set(files)
  foreach(kernel IN LISTS dromlish_kernels)
    if(dromlish_kernel_${kernel}_family STREQUAL family)
      list(APPEND names ${kernel})
      list(APPEND files ${dromlish_kernel_${kernel}_file})
    endif()
  endforeach()
  set(${out_names} ${names} PARENT_SCOPE)
  set(${out_files} ${files} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  foreach(kernel IN LISTS dromlish_kernels)
    file(RELATIVE_PATH file "${CMAKE_CURRENT_LIST_DIR}/.." "${dromlish_kernel_${kernel}_file}")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${dromlish_kernel_${kernel}_family} ${file}")
  endforeach()
endif()
