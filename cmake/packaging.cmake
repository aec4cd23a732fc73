# Packages of the program, written to DROMLISH_PACKAGE_DIRECTORY by cpack:
# a .deb from a Linux build, a .zip from a Windows build. A native Linux
# build also cross-builds both Windows programs and packages them, so that
# one run (the package preset) leaves every package side by side.
set(DROMLISH_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/packages" CACHE PATH
    "Where cpack writes the packages")

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The dromlish developers")
set(CPACK_PACKAGE_CONTACT "The dromlish developers <dromlish@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
"dromlish converts a file of headerless 24-bit pixels, three bytes per pixel
in the order blue, green, red, into headerless 16-bit RGB565 pixels, two
bytes per pixel with the most significant byte first, as SPI display
controllers and similar hardware take them. It writes them to vesk.raw in
the current directory.
.
It knows nothing of width, height or rows: every complete group of three
input bytes becomes two output bytes, in file order. Its one argument is the
input file's name or a wildcard pattern.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_THREADS 0)
# Directories that the install makes on its way to a file get 0755, as the
# directories it is told to install do, whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# cpack works in the build tree; the finished package is copied out.
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/cpack)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/copy_packages.cmake)
set(CPACK_DROMLISH_PACKAGE_DIRECTORY ${DROMLISH_PACKAGE_DIRECTORY})

# Every file in a package carries the date of this source, not the time of
# the build (see source_date.cmake).
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack_project_config.cmake)
file(CONFIGURE OUTPUT ${CPACK_PROJECT_CONFIG_FILE} CONTENT
"set(ENV{SOURCE_DATE_EPOCH} \"${dromlish_source_date_epoch}\")
" @ONLY)

if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(dromlish_windows_name windows-x64)
  else()
    set(dromlish_windows_name windows-x86)
  endif()
  # dromlish.exe, README.txt, LICENSE.txt and MANUAL.txt at the top of the
  # .zip, no folder around them.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-${dromlish_windows_name})
  # The program without the symbols and debugging sections of the MinGW
  # runtime linked into it: stripped by the linker, since strip would write
  # a link time into the header, which the linker leaves empty.
  target_link_options(dromlish PRIVATE -s)
  # The page in the browser, in web\ (built by the Linux package build).
  if(DROMLISH_WEB_PAGE)
    install(DIRECTORY ${DROMLISH_WEB_PAGE}/ DESTINATION web)
  endif()
  include(CPack)
  return()
endif()

find_program(DPKG_PROGRAM dpkg REQUIRED)
execute_process(COMMAND ${DPKG_PROGRAM} --print-architecture
                OUTPUT_VARIABLE dromlish_deb_architecture OUTPUT_STRIP_TRAILING_WHITESPACE)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${dromlish_deb_architecture})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends: computed by dpkg-shlibdeps from the libraries the program loads.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# The members of the .deb get the same mode whatever the umask of the build
# (copy_packages.cmake).
find_package(Python3 COMPONENTS Interpreter REQUIRED)
set(CPACK_DROMLISH_PYTHON ${Python3_EXECUTABLE})
set(CPACK_DROMLISH_DEB_MEMBER_MODES ${PROJECT_SOURCE_DIR}/cmake/deb_member_modes.py)
include(CPack)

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
    install(DIRECTORY ${dromlish_web_page}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/${PROJECT_NAME}/web)
    # Where the page is, said where the package's documents are.
    install(FILES ${PROJECT_SOURCE_DIR}/docs/README.Debian DESTINATION ${CMAKE_INSTALL_DOCDIR})
    set(dromlish_web_target package_web)
  endif()
endif()

# The Windows packages, each from a cross-build of its own under this tree,
# when the cross-compiler is installed.
if(NOT CMAKE_CROSSCOMPILING)
  include(ExternalProject)
  foreach(cpu i686 x86_64)
    if(cpu STREQUAL "i686")
      set(name windows-x86)
    else()
      set(name windows-x64)
    endif()
    find_program(dromlish_${cpu}_compiler ${cpu}-w64-mingw32-g++-posix)
    if(NOT dromlish_${cpu}_compiler)
      message(WARNING "${cpu}-w64-mingw32-g++-posix not found: no ${name} package")
      continue()
    endif()
    ExternalProject_Add(package_${name}
      SOURCE_DIR ${PROJECT_SOURCE_DIR}
      BINARY_DIR ${PROJECT_BINARY_DIR}/${name}
      CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-${cpu}.cmake
                 -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
                 -DDROMLISH_PACKAGE=ON
                 -DDROMLISH_PACKAGE_DIRECTORY=${DROMLISH_PACKAGE_DIRECTORY}
                 -DDROMLISH_WERROR=${DROMLISH_WERROR}
                 -DDROMLISH_BENCH=OFF
                 -DDROMLISH_STATIC=ON
                 -DBUILD_TESTING=OFF
                 -DDROMLISH_WEB_PAGE=${dromlish_web_page}
      DEPENDS ${dromlish_web_target}
      BUILD_ALWAYS ON
      # A zip holds each file's time as a local time: UTC here, so that it
      # is SOURCE_DATE_EPOCH whatever the time zone of the build.
      INSTALL_COMMAND ${CMAKE_COMMAND} -E env TZ=UTC0
                      ${CMAKE_CPACK_COMMAND} --config ${PROJECT_BINARY_DIR}/${name}/CPackConfig.cmake
      USES_TERMINAL_BUILD ON)
    list(APPEND dromlish_windows_names ${name})
  endforeach()
endif()

# After cpack (the package preset runs its tests last): each package is
# unpacked and its program converts the sample; the .deb passes lintian.
enable_testing()
set(dromlish_deb ${DROMLISH_PACKAGE_DIRECTORY}/${PROJECT_NAME}_${PROJECT_VERSION}_${dromlish_deb_architecture}.deb)
set(dromlish_package_check ${PROJECT_SOURCE_DIR}/tests/package_check.py)
set(dromlish_sample ${PROJECT_SOURCE_DIR}/examples/gradient.dat)
if(NOT dromlish_web_page)
  set(dromlish_package_check ${dromlish_package_check} --without-page)
endif()
add_test(NAME deb_program_converts
         COMMAND ${Python3_EXECUTABLE} ${dromlish_package_check} deb ${dromlish_deb} ${dromlish_sample})
add_test(NAME deb_passes_lintian
         COMMAND bash -c "command -v lintian >/dev/null || { echo 'SKIP: lintian not found'; exit 77; }
                          exec lintian --fail-on error,warning \"$0\"" ${dromlish_deb})
set_tests_properties(deb_passes_lintian PROPERTIES TIMEOUT 300)
foreach(name IN LISTS dromlish_windows_names)
  add_test(NAME zip_${name}_program_converts
           COMMAND ${Python3_EXECUTABLE} ${dromlish_package_check} zip
                   ${DROMLISH_PACKAGE_DIRECTORY}/${PROJECT_NAME}-${PROJECT_VERSION}-${name}.zip
                   ${dromlish_sample} ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh)
  set_tests_properties(zip_${name}_program_converts PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
endforeach()
set_tests_properties(deb_program_converts deb_passes_lintian PROPERTIES SKIP_RETURN_CODE 77)
