# What the packages hold, decided before docs/ writes the texts that name
# it (the manual's FILES, the Windows README): whether the page in the
# browser ships, and where the .deb puts its files. Included by the top
# CMakeLists.txt for a package build; cmake/packaging.cmake makes the
# packages afterwards.

# The .deb's Maintainer field: whoever builds and hands out the package
# (docs/install.md). The default is the project's own address.
set(DROMLISH_MAINTAINER "The dromlish developers <dromlish@example.org>" CACHE STRING
    "The Maintainer field of the .deb: NAME <ADDRESS> of whoever builds and distributes it")

# The .deb installs under /usr, whatever CMAKE_INSTALL_PREFIX says.
set(dromlish_deb_prefix /usr)

# The page in the browser, built by its own toolchain (cmake/wasm32-wasi.cmake)
# and installed flat into web-page/: /usr/share/dromlish/web/ in the .deb,
# web\ in the zips. Where that toolchain builds no module (clang for wasm32,
# lld, wasi-libc, libc++ for wasm32: cmake/wasm-probe tries them), the
# packages are made without the page. DROMLISH_WASM_CXX, when given, is the
# toolchain's compiler.
set(dromlish_web_page "")
set(dromlish_web_target "")
if(NOT CMAKE_CROSSCOMPILING)
  set(wasm_args -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/wasm32-wasi.cmake)
  if(DEFINED DROMLISH_WASM_CXX)
    list(APPEND wasm_args -DDROMLISH_WASM_CXX=${DROMLISH_WASM_CXX})
  endif()
  set(probe ${PROJECT_BINARY_DIR}/wasm-probe)
  file(REMOVE_RECURSE ${probe})
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR}/cmake/wasm-probe -B ${probe}
                          -G ${CMAKE_GENERATOR} ${wasm_args}
                  RESULT_VARIABLE probe_failed OUTPUT_VARIABLE probe_log ERROR_VARIABLE probe_log)
  if(NOT probe_failed)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${probe}
                    RESULT_VARIABLE probe_failed OUTPUT_VARIABLE build_log ERROR_VARIABLE build_log)
    string(APPEND probe_log "${build_log}")
  endif()
  file(WRITE ${probe}.log "${probe_log}")
  if(probe_failed)
    message(WARNING "The WebAssembly toolchain builds no module here (${probe}.log): "
                    "the packages are made without the page in the browser")
  else()
    set(dromlish_web_page ${PROJECT_BINARY_DIR}/web-page)
    include(ExternalProject)
    ExternalProject_Add(package_web
      SOURCE_DIR ${PROJECT_SOURCE_DIR}
      BINARY_DIR ${PROJECT_BINARY_DIR}/web
      CMAKE_ARGS ${wasm_args}
                 -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE} -DDROMLISH_WERROR=${DROMLISH_WERROR}
                 -DDROMLISH_WEB_TESTS=OFF
      BUILD_ALWAYS ON
      # Not under the DESTDIR of the install that cpack runs around the build.
      INSTALL_COMMAND ${CMAKE_COMMAND} -E env --unset=DESTDIR
                      ${CMAKE_COMMAND} --install ${PROJECT_BINARY_DIR}/web --prefix ${dromlish_web_page}
      USES_TERMINAL_BUILD ON)
    set(dromlish_web_target package_web)
  endif()
elseif(DROMLISH_WEB_PAGE)
  # A cross-build's package (a board's .deb, a Windows zip): the page as
  # the native build made it.
  set(dromlish_web_page ${DROMLISH_WEB_PAGE})
endif()

# The page's modules link memcpy of wasi-libc statically: a .deb that
# carries them names wasi-libc's source and version in Built-Using, and
# its licence in the copyright file (docs/copyright.in).
set(dromlish_built_using "")
if(dromlish_web_page AND NOT WIN32)
  find_program(DPKG_QUERY_PROGRAM dpkg-query REQUIRED)
  execute_process(COMMAND ${DPKG_QUERY_PROGRAM} -W "-f=\${source:Package} (= \${source:Version})" wasi-libc
                  OUTPUT_VARIABLE dromlish_built_using COMMAND_ERROR_IS_FATAL ANY)
endif()
