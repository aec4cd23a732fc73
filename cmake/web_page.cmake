# The page in the browser beside the program: for the packages
# (package_contents.cmake), and for a plain build with DROMLISH_PAGE, whose
# install puts it in DATADIR/dromlish/web/ (share/dromlish/web/index.html),
# as the .deb does. It is built offline: the page needs no npm, no network
# and no cross-compiler.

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
  if(probe_failed AND NOT DROMLISH_PACKAGE)
    message(FATAL_ERROR "DROMLISH_PAGE is on, but the WebAssembly toolchain builds no module "
                        "here (${probe}.log): see docs/page.md for what it needs")
  elseif(probe_failed)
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

if(dromlish_web_page AND NOT DROMLISH_PACKAGE)
  install(DIRECTORY ${dromlish_web_page}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/${PROJECT_NAME}/web)
endif()
