# The Windows package: cmake --build BUILD --target package (or cpack -G ZIP in BUILD) makes
# BUILD/vokil-VERSION-windows-x86_64.zip of one folder holding vokil.exe and a README. The
# program needs nothing else: it is linked statically and imports only the system's DLLs.
install(TARGETS vokil RUNTIME DESTINATION . COMPONENT program)
# The README in Japanese first and English after, as Notepad on a Japanese Windows shows it
# right: UTF-8 with a byte order mark and CR LF line ends. It comes from the one source of both
# packages' READMEs (desktop/README.package.in), so what it shares with Linux's says the same.
include(${CMAKE_CURRENT_LIST_DIR}/package_readme.cmake)
vokil_package_readme(Windows ${PROJECT_BINARY_DIR}/README.txt)
install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION . COMPONENT program)
# The licence and the notices of the runtime linked into vokil.exe travel with every copy of it,
# with CR LF line ends for Notepad.
foreach(licence IN ITEMS LICENSE desktop/THIRD-PARTY-NOTICES.txt)
  get_filename_component(name ${licence} NAME_WE)
  configure_file(${PROJECT_SOURCE_DIR}/${licence} ${PROJECT_BINARY_DIR}/package/${name}.txt
                 @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/package/${name}.txt DESTINATION . COMPONENT program)
endforeach()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME vokil)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME vokil-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# The package's program without symbols or debug information; the build tree's keeps them.
set(CPACK_STRIP_FILES ON)
# Only the program's files: GoogleTest's install rules and the like stay out.
set(CPACK_COMPONENTS_ALL program)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
include(CPack)

# The per-user installer, vokil-VERSION-windows-x86_64-setup.exe, from cmake/vokil.nsi.in by
# NSIS's makensis (Debian's nsis package): cmake --build BUILD --target installer. It holds the
# same files as the ZIP, the program stripped as the ZIP's is.
find_program(VOKIL_MAKENSIS makensis)
if(VOKIL_MAKENSIS)
  set(VOKIL_VERSION ${PROJECT_VERSION})
  set(VOKIL_PACKAGE ${PROJECT_BINARY_DIR}/package)
  set(VOKIL_INSTALLER ${PROJECT_BINARY_DIR}/vokil-${PROJECT_VERSION}-windows-x86_64-setup.exe)
  set(VOKIL_ICON ${PROJECT_BINARY_DIR}/platform/win32/vokil.ico)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/vokil.nsi.in ${PROJECT_BINARY_DIR}/installer/vokil.nsi
                 @ONLY)
  add_custom_command(
    OUTPUT ${VOKIL_INSTALLER}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_BINARY_DIR}/README.txt ${VOKIL_PACKAGE}/README.txt
    COMMAND ${CMAKE_STRIP} -o ${VOKIL_PACKAGE}/vokil.exe $<TARGET_FILE:vokil>
    COMMAND ${VOKIL_MAKENSIS} -V2 -INPUTCHARSET UTF8 ${PROJECT_BINARY_DIR}/installer/vokil.nsi
    DEPENDS vokil ${PROJECT_BINARY_DIR}/installer/vokil.nsi ${PROJECT_BINARY_DIR}/README.txt
            ${VOKIL_PACKAGE}/LICENSE.txt ${VOKIL_PACKAGE}/THIRD-PARTY-NOTICES.txt
    COMMENT "Making the installer with makensis"
    VERBATIM)
  add_custom_target(installer DEPENDS ${VOKIL_INSTALLER})
endif()
