# Run by CPack (CPACK_INSTALL_SCRIPTS) to lay out the package: the components that
# package_generator.cmake chose for it, installed from the build tree into CPack's staging folder, which CPack passes as
# CMAKE_INSTALL_PREFIX; the program stripped when CPACK_STRIP_FILES is on. Going
# through a script rather than CPACK_INSTALL_CMAKE_PROJECTS keeps cpack from building the tree
# first ("preinstall"), which would relink the program under anything running it; the package
# target still builds before it packages.
if(CPACK_STRIP_FILES)
  set(CMAKE_INSTALL_DO_STRIP ON)
endif()
foreach(CMAKE_INSTALL_COMPONENT IN LISTS CPACK_VOKIL_COMPONENTS)
  include("${CPACK_VOKIL_BUILD_DIR}/cmake_install.cmake")
endforeach()
