# The flags of our own code, on one INTERFACE target that our targets link:
# warnings, sanitizers, hardening and reproducible paths; the page's
# WebAssembly modules take the warnings and the paths. Third-party code
# built with us (GoogleTest) keeps its own flags.
add_library(dromlish_flags INTERFACE)

target_compile_options(dromlish_flags INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion)
if(DROMLISH_WERROR)
  target_compile_options(dromlish_flags INTERFACE -Werror)
endif()

# The program and the page's modules need nothing of the C++ runtime: no
# exceptions, no RTTI (and on Linux no libstdc++ to load at start-up). For
# the code that is theirs alone; the tests, which use the standard library
# whole, go without.
set(dromlish_runtime_free_flags -fno-exceptions -fno-rtti)

# No path of the source or build tree in the objects (file names in
# assertions, debug information): two trees build the same bytes.
target_compile_options(dromlish_flags INTERFACE
  -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
  -ffile-prefix-map=${PROJECT_BINARY_DIR}/=build/)

# The page's modules run in the browser's sandbox: no sanitizers, position
# or hardening flags of a program.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "wasm32")
  return()
endif()

if(DROMLISH_SANITIZE)
  target_compile_options(dromlish_flags INTERFACE -fsanitize=address,undefined
                         -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(dromlish_flags INTERFACE -fsanitize=address,undefined
                      -fno-sanitize-recover=all)
endif()

if(DROMLISH_FUZZ)
  # Coverage for libFuzzer in every object; the fuzz targets add the driver.
  target_compile_options(dromlish_flags INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                         -fno-sanitize-recover=all)
  target_link_options(dromlish_flags INTERFACE -fsanitize=address,undefined)
endif()

# Position-independent programs wherever the platform has them (PIE on Linux).
include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# Windows: the link time is left out of the header, the image may be loaded
# at any address with its data not executable, and the 32-bit program may
# use the whole 4 GiB that 64-bit Windows gives it.
if(WIN32)
  target_link_options(dromlish_flags INTERFACE
    -Wl,--no-insert-timestamp -Wl,--dynamicbase -Wl,--nxcompat)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    target_link_options(dromlish_flags INTERFACE -Wl,--high-entropy-va)
  else()
    target_link_options(dromlish_flags INTERFACE -Wl,--large-address-aware)
  endif()
endif()

# Hardening of the release builds. A flag is left out when the packager's
# own flags (CMAKE_CXX_FLAGS, CMAKE_EXE_LINKER_FLAGS and their variants for
# the build type) already choose that feature either way, so a
# distribution's choice stands; -DDROMLISH_HARDENING=OFF leaves them all to
# the packager. Sanitizer and fuzz builds go without: they check the code
# by other means. A flag the linker does not take is left out.
set(dromlish_release_configs Release,RelWithDebInfo,MinSizeRel)
string(TOUPPER "${CMAKE_BUILD_TYPE}" dromlish_flags_config)
set(dromlish_packager_flags
    "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${dromlish_flags_config}}"
    "${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_EXE_LINKER_FLAGS_${dromlish_flags_config}}")

function(dromlish_harden kind feature packager_pattern)
  if(dromlish_packager_flags MATCHES "${packager_pattern}")
    message(STATUS "Hardening: ${feature} as the packager's flags choose")
    return()
  endif()
  set(flags "$<$<CONFIG:${dromlish_release_configs}>:${ARGN}>")
  if(kind STREQUAL "compile")
    target_compile_options(dromlish_flags INTERFACE "${flags}")
  else()
    target_link_options(dromlish_flags INTERFACE "${flags}")
  endif()
endfunction()

if(DROMLISH_HARDENING AND NOT DROMLISH_SANITIZE AND NOT DROMLISH_FUZZ)
  # Checked string and memory calls (the C library's *_chk variants where
  # the size of the destination is known). -U first: some compilers define
  # a level of their own.
  dromlish_harden(compile "fortified calls" "_FORTIFY_SOURCE"
                  -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3)
  dromlish_harden(compile "stack protector" "-f(no-)?stack-protector" -fstack-protector-strong)
  dromlish_harden(compile "stack clash protection" "-f(no-)?stack-clash-protection"
                  -fstack-clash-protection)
  # Indirect branch tracking and shadow stack marks, where the compiler
  # has them for its target (x86).
  include(CheckCXXCompilerFlag)
  check_cxx_compiler_flag(-fcf-protection dromlish_compiler_has_cf_protection)
  if(dromlish_compiler_has_cf_protection)
    dromlish_harden(compile "control-flow protection" "-f(no-)?cf-protection" -fcf-protection)
  endif()
  if(WIN32)
    # The guard, its failure handler and the checked calls come from libssp,
    # linked in like the rest of the runtime when the link sees the flag.
    dromlish_harden(link "stack protector" "-f(no-)?stack-protector" -fstack-protector-strong)
  else()
    # The GOT and the other relocated data read-only from the start, where
    # the linker knows how (ELF linkers; not Apple's).
    include(CheckLinkerFlag)
    check_linker_flag(CXX "LINKER:-z,relro,-z,now" dromlish_linker_has_relro)
    if(dromlish_linker_has_relro)
      dromlish_harden(link "RELRO" "-z,?(relro|norelro)" LINKER:-z,relro)
      dromlish_harden(link "BIND_NOW" "-z,?(now|lazy)" LINKER:-z,now)
    endif()
  endif()
endif()
