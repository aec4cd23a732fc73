# Packages of the program, written to DROMLISH_PACKAGE_DIRECTORY by cpack:
# a .deb from a Linux build, a .zip from a Windows build. A native Linux
# build also cross-builds both Windows programs and packages them, so that
# one run (the package preset) leaves every package side by side.
set(DROMLISH_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/packages" CACHE PATH
    "Where cpack writes the packages")

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The dromlish developers")
set(CPACK_PACKAGE_CONTACT "${DROMLISH_MAINTAINER}")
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
# the build (see source_date.cmake). Read by cpack before it packs.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack_project_config.cmake)
set(dromlish_cpack_project_config "set(ENV{SOURCE_DATE_EPOCH} \"${dromlish_source_date_epoch}\")\n")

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
  file(CONFIGURE OUTPUT ${CPACK_PROJECT_CONFIG_FILE} CONTENT "${dromlish_cpack_project_config}")
  # The page in the browser, in web\ (built by the Linux package build).
  if(dromlish_web_page)
    install(DIRECTORY ${dromlish_web_page}/ DESTINATION web)
  endif()
  include(CPack)
  return()
endif()

# The .deb's architecture is the program's: this machine's, as its dpkg
# says, or for a cross-build the Debian name of the compiler's target
# (arm-linux-gnueabihf: armhf).
find_program(DPKG_PROGRAM dpkg REQUIRED)
if(CMAKE_CROSSCOMPILING)
  find_program(DPKG_ARCHITECTURE_PROGRAM dpkg-architecture REQUIRED)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
                  OUTPUT_VARIABLE dromlish_gnu_type OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${DPKG_ARCHITECTURE_PROGRAM} -t ${dromlish_gnu_type} -qDEB_HOST_ARCH
                  OUTPUT_VARIABLE dromlish_deb_architecture OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
else()
  execute_process(COMMAND ${DPKG_PROGRAM} --print-architecture
                  OUTPUT_VARIABLE dromlish_deb_architecture OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${dromlish_deb_architecture})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DROMLISH_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX ${dromlish_deb_prefix})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
# The members of the .deb get the same mode whatever the umask of the build
# (copy_packages.cmake).
find_package(Python3 COMPONENTS Interpreter REQUIRED)
set(CPACK_DROMLISH_PYTHON ${Python3_EXECUTABLE})
set(CPACK_DROMLISH_DEB_MEMBER_MODES ${PROJECT_SOURCE_DIR}/cmake/deb_member_modes.py)
# Built-Using, which cpack does not write, for the page's wasi-libc
# (package_contents.cmake): added to the control file afterwards.
set(CPACK_DROMLISH_DEB_BUILT_USING ${PROJECT_SOURCE_DIR}/cmake/deb_built_using.py)
set(CPACK_DROMLISH_BUILT_USING "${dromlish_built_using}")
# Depends: what dpkg-shlibdeps finds for the package's architecture in the
# libraries the program loads (deb_depends.py), worked out by cpack from the
# built program. For another architecture, from its C library installed by
# multiarch (libc6:armhf, after dpkg --add-architecture armhf) where it is,
# as a Debian build for that architecture would; else from the
# cross-compiler's own C library (libc6-riscv64-cross: Debian 12 has no
# riscv64), whose shlibs file asks for its own version or newer.
set(dromlish_deb_library_dirs "")
if(CMAKE_CROSSCOMPILING)
  find_program(DPKG_QUERY_PROGRAM dpkg-query REQUIRED)
  execute_process(COMMAND ${DPKG_QUERY_PROGRAM} -W -f=\${Status} libc6:${dromlish_deb_architecture}
                  OUTPUT_VARIABLE dromlish_target_libc_status ERROR_QUIET)
  if(NOT dromlish_target_libc_status MATCHES "install ok installed")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libc.so.6
                    OUTPUT_VARIABLE dromlish_cross_libc OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(dromlish_cross_libc "${dromlish_cross_libc}" REALPATH)
    get_filename_component(dromlish_deb_library_dirs "${dromlish_cross_libc}" DIRECTORY)
    message(STATUS "Depends of the ${dromlish_deb_architecture} .deb: libc6:${dromlish_deb_architecture} "
                   "is not installed, so from the C library in ${dromlish_deb_library_dirs}")
  endif()
endif()
file(GENERATE OUTPUT ${CPACK_PROJECT_CONFIG_FILE} CONTENT "${dromlish_cpack_project_config}\
execute_process(COMMAND \"${Python3_EXECUTABLE}\" \"${PROJECT_SOURCE_DIR}/cmake/deb_depends.py\"
                        ${dromlish_deb_architecture} \"$<TARGET_FILE:dromlish>\" ${dromlish_deb_library_dirs}
                OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_DEPENDS OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
")
include(CPack)

if(dromlish_web_page)
  install(DIRECTORY ${dromlish_web_page}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/${PROJECT_NAME}/web)
  # lintian takes the page's index.html for documentation outside
  # /usr/share/doc; the file says why it stays where it is.
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/deb_lintian_overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${PROJECT_NAME})
endif()

# cross_package(NAME TOOLCHAIN [CMAKE_ARGS ARG...] [CPACK_ENV VAR=VALUE...]):
# the package of a cross-build of its own under this tree (NAME/), made by
# that build's cpack as part of this build, into the package directory.
function(cross_package name toolchain)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "CMAKE_ARGS;CPACK_ENV")
  ExternalProject_Add(package_${name}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${PROJECT_BINARY_DIR}/${name}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/${toolchain}
               -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
               -DDROMLISH_PACKAGE=ON
               -DDROMLISH_PACKAGE_DIRECTORY=${DROMLISH_PACKAGE_DIRECTORY}
               -DDROMLISH_WERROR=${DROMLISH_WERROR}
               -DDROMLISH_BENCH=OFF
               -DBUILD_TESTING=OFF
               -DDROMLISH_WEB_PAGE=${dromlish_web_page}
               ${arg_CMAKE_ARGS}
    # A name and an address, with blanks and <>: through the cache, unquoted.
    CMAKE_CACHE_ARGS -DDROMLISH_MAINTAINER:STRING=${DROMLISH_MAINTAINER}
    DEPENDS ${dromlish_web_target}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ${CMAKE_COMMAND} -E env ${arg_CPACK_ENV}
                    ${CMAKE_CPACK_COMMAND} --config ${PROJECT_BINARY_DIR}/${name}/CPackConfig.cmake
    USES_TERMINAL_BUILD ON)
endfunction()

# The Windows packages, when the cross-compiler is installed. A zip holds
# each file's time as a local time: UTC here, so that it is
# SOURCE_DATE_EPOCH whatever the time zone of the build.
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
    cross_package(${name} mingw-${cpu}.cmake CMAKE_ARGS -DDROMLISH_STATIC=ON CPACK_ENV TZ=UTC0)
    list(APPEND dromlish_windows_names ${name})
  endforeach()
endif()

# The boards' packages (cmake/linux-BOARD.cmake), when the cross-compiler is
# installed; the program of each is run under the emulator its toolchain
# file names. board_toolchain(BOARD): that file's compiler and emulator,
# read in a function's scope so that nothing of it reaches this build.
function(board_toolchain board)
  include(${PROJECT_SOURCE_DIR}/cmake/linux-${board}.cmake)
  set(board_compiler ${CMAKE_CXX_COMPILER} PARENT_SCOPE)
  set(board_emulator ${CMAKE_CROSSCOMPILING_EMULATOR} PARENT_SCOPE)
endfunction()
set(dromlish_debs ${dromlish_deb_architecture})
if(NOT CMAKE_CROSSCOMPILING)
  foreach(board arm64 armhf riscv64)
    board_toolchain(${board})
    find_program(dromlish_${board}_compiler ${board_compiler})
    if(NOT dromlish_${board}_compiler)
      message(WARNING "${board_compiler} not found: no ${board} package")
      continue()
    endif()
    cross_package(linux-${board} linux-${board}.cmake)
    list(APPEND dromlish_debs ${board})
    set(dromlish_${board}_emulator ${board_emulator})
  endforeach()
endif()

# After cpack (the package preset runs its tests last): each package is
# unpacked, its texts read, and its program converts the sample (a board's
# under qemu-user; armhf's on a CPU with NEON and on one without); each .deb
# passes lintian, which shows no tag of any level, pedantic and
# experimental ones included, but those overridden with a reason
# (deb_lintian_overrides); the commands of each zip's README.txt run under
# Wine's cmd.
enable_testing()
set(dromlish_package_check ${PROJECT_SOURCE_DIR}/tests/package_check.py)
set(dromlish_sample ${PROJECT_SOURCE_DIR}/examples/gradient.dat)
if(NOT dromlish_web_page)
  set(dromlish_package_check ${dromlish_package_check} --without-page)
endif()
foreach(arch IN LISTS dromlish_debs)
  set(deb ${DROMLISH_PACKAGE_DIRECTORY}/${PROJECT_NAME}_${PROJECT_VERSION}_${arch}.deb)
  set(check ${Python3_EXECUTABLE} ${dromlish_package_check} --architecture ${arch}
            --maintainer ${DROMLISH_MAINTAINER} deb ${deb} ${dromlish_sample} ${dromlish_${arch}_emulator})
  set(tests deb_${arch}_program_converts deb_${arch}_passes_lintian)
  if(arch STREQUAL "armhf")
    add_test(NAME deb_${arch}_program_converts COMMAND ${CMAKE_COMMAND} -E env QEMU_CPU=cortex-a15 ${check})
    add_test(NAME deb_${arch}_program_converts_without_neon
             COMMAND ${CMAKE_COMMAND} -E env QEMU_CPU=cortex-r5f ${check})
    list(APPEND tests deb_${arch}_program_converts_without_neon)
  else()
    add_test(NAME deb_${arch}_program_converts COMMAND ${check})
  endif()
  add_test(NAME deb_${arch}_passes_lintian
           COMMAND bash -c "command -v lintian >/dev/null || { echo 'SKIP: lintian not found'; exit 77; }
                            exec lintian --fail-on error,warning,info,pedantic,experimental \\
                                 --display-info --display-experimental --pedantic \"$0\"" ${deb})
  set_tests_properties(deb_${arch}_passes_lintian PROPERTIES TIMEOUT 300)
  # Skipped where dpkg-deb, the emulator or lintian is missing.
  set_tests_properties(${tests} PROPERTIES SKIP_RETURN_CODE 77)
endforeach()
foreach(name IN LISTS dromlish_windows_names)
  add_test(NAME zip_${name}_program_converts
           COMMAND ${Python3_EXECUTABLE} ${dromlish_package_check} zip
                   ${DROMLISH_PACKAGE_DIRECTORY}/${PROJECT_NAME}-${PROJECT_VERSION}-${name}.zip
                   ${dromlish_sample} ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh)
  add_test(NAME zip_${name}_readme_commands_run
           COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/package_check.py readme
                   ${DROMLISH_PACKAGE_DIRECTORY}/${PROJECT_NAME}-${PROJECT_VERSION}-${name}.zip
                   ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh)
  set_tests_properties(zip_${name}_program_converts zip_${name}_readme_commands_run
                       PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
endforeach()
