# Run by cpack after it has made the packages: copies them to the package
# directory, leaving cpack's own work files behind in the build tree.
file(MAKE_DIRECTORY "${CPACK_DROMLISH_PACKAGE_DIRECTORY}")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  file(COPY "${package}" DESTINATION "${CPACK_DROMLISH_PACKAGE_DIRECTORY}")
  get_filename_component(name "${package}" NAME)
  message(STATUS "Package: ${CPACK_DROMLISH_PACKAGE_DIRECTORY}/${name}")
endforeach()
