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

# The page in the browser, when this build makes it (web_page.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/web_page.cmake)

# The page's modules link memcpy of wasi-libc statically: a .deb that
# carries them names wasi-libc's source and version in Built-Using, and
# its licence in the copyright file (docs/copyright.in).
set(dromlish_built_using "")
if(dromlish_web_page AND NOT WIN32)
  find_program(DPKG_QUERY_PROGRAM dpkg-query REQUIRED)
  execute_process(COMMAND ${DPKG_QUERY_PROGRAM} -W "-f=\${source:Package} (= \${source:Version})" wasi-libc
                  OUTPUT_VARIABLE dromlish_built_using COMMAND_ERROR_IS_FATAL ANY)
endif()
