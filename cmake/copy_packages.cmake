# Run by cpack after it has made the packages: adds Built-Using to a
# .deb's control file where it carries the page (deb_built_using.py), gives
# the members of a .deb their mode (deb_member_modes.py), then copies the
# packages to the package directory, leaving cpack's own work files behind
# in the build tree.
file(MAKE_DIRECTORY "${CPACK_DROMLISH_PACKAGE_DIRECTORY}")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.deb$" AND CPACK_DROMLISH_BUILT_USING)
    execute_process(COMMAND "${CPACK_DROMLISH_PYTHON}" "${CPACK_DROMLISH_DEB_BUILT_USING}" "${package}"
                            "${CPACK_DROMLISH_BUILT_USING}"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
  if(package MATCHES "\\.deb$")
    execute_process(COMMAND "${CPACK_DROMLISH_PYTHON}" "${CPACK_DROMLISH_DEB_MEMBER_MODES}" "${package}"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(COPY "${package}" DESTINATION "${CPACK_DROMLISH_PACKAGE_DIRECTORY}")
  get_filename_component(name "${package}" NAME)
  message(STATUS "Package: ${CPACK_DROMLISH_PACKAGE_DIRECTORY}/${name}")
endforeach()
