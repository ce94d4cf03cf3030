# Read by CPack once for each package it makes (CPACK_PROJECT_CONFIG_FILE): which components
# make up that package and where they go. package_program.cmake installs them.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_INSTALL_PREFIX /usr)
  set(CPACK_VOKIL_COMPONENTS system)
else()
  set(CPACK_VOKIL_COMPONENTS program bundle)
endif()
