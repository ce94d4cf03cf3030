# Runs at install time (cmake --install), from the install rules in desktop/CMakeLists.txt.
# Writes the launcher (or, with VOKIL_ENTRY_KIND "autostart", the autostart entry) and the icon for
# the user who installs, pointing at the program installed under CMAKE_INSTALL_PREFIX:
#   launcher:  ${XDG_DATA_HOME:-~/.local/share}/applications/vokil.desktop
#              ${XDG_DATA_HOME:-~/.local/share}/icons/hicolor/scalable/apps/vokil.svg
#   autostart: ${XDG_CONFIG_HOME:-~/.config}/autostart/vokil.desktop
# The files go through file(INSTALL), so they are listed in install_manifest.txt with the rest.
#
# Expects VOKIL_ENTRY_KIND (launcher or autostart), VOKIL_DESKTOP_SOURCE (this folder) and
# VOKIL_DESKTOP_BINARY (a folder of the build tree for the entry being written).

# A staged install (DESTDIR, as distribution packaging does) or a package being made does not
# install onto this machine for this user, so nothing goes into a home folder then. CPack installs
# only the program component; should it be told to install this one too, it still installs into a
# folder under _CPack_Packages, and DESTDIR when CPACK_SET_DESTDIR is on.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  message(STATUS "Not writing the ${VOKIL_ENTRY_KIND} entry: DESTDIR is set, so this is a staged install")
  return()
endif()
if(CMAKE_INSTALL_PREFIX MATCHES "/_CPack_Packages/")
  message(STATUS "Not writing the ${VOKIL_ENTRY_KIND} entry while making a package")
  return()
endif()

# The base folder from the XDG variable, or its default under HOME. A relative value is not valid
# and is ignored, as the base directory rules say.
macro(vokil_xdg_folder out variable default)
  if(IS_ABSOLUTE "$ENV{${variable}}")
    set(${out} "$ENV{${variable}}")
  elseif(IS_ABSOLUTE "$ENV{HOME}")
    set(${out} "$ENV{HOME}/${default}")
  else()
    message(FATAL_ERROR "Cannot write the ${VOKIL_ENTRY_KIND} entry: neither ${variable} nor HOME is an absolute path")
  endif()
endmacro()

get_filename_component(_vokil_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(_vokil_program "${_vokil_prefix}/vokil")
if(NOT EXISTS "${_vokil_program}")
  message(WARNING "The ${VOKIL_ENTRY_KIND} entry points at ${_vokil_program}, which is not there (yet)")
endif()
if(_vokil_program MATCHES "[\n\r]")
  message(FATAL_ERROR "Cannot write a desktop entry for a program whose path has a line break: ${_vokil_program}")
endif()

# TryExec is a plain string value: only the backslash needs its escape.
string(REPLACE "\\" "\\\\" VOKIL_ENTRY_TRYEXEC "${_vokil_program}")
# Exec is a quoted argument: inside the quotes ", `, $ and \ take a backslash, and then, since the
# string escapes are undone first, every backslash is doubled; a % is written %%.
set(_vokil_arg "${_vokil_program}")
string(REPLACE "\\" "\\\\" _vokil_arg "${_vokil_arg}")
string(REPLACE "\"" "\\\"" _vokil_arg "${_vokil_arg}")
string(REPLACE "`" "\\`" _vokil_arg "${_vokil_arg}")
string(REPLACE "$" "\\$" _vokil_arg "${_vokil_arg}")
string(REPLACE "\\" "\\\\" _vokil_arg "${_vokil_arg}")
string(REPLACE "%" "%%" _vokil_arg "${_vokil_arg}")
set(VOKIL_ENTRY_EXEC "\"${_vokil_arg}\"")

file(MAKE_DIRECTORY "${VOKIL_DESKTOP_BINARY}")
configure_file("${VOKIL_DESKTOP_SOURCE}/vokil.desktop.in" "${VOKIL_DESKTOP_BINARY}/vokil.desktop" @ONLY)

if(VOKIL_ENTRY_KIND STREQUAL "launcher")
  vokil_xdg_folder(_vokil_data XDG_DATA_HOME ".local/share")
  file(INSTALL "${VOKIL_DESKTOP_BINARY}/vokil.desktop" DESTINATION "${_vokil_data}/applications"
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  file(INSTALL "${VOKIL_DESKTOP_SOURCE}/vokil.svg" DESTINATION "${_vokil_data}/icons/hicolor/scalable/apps"
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
elseif(VOKIL_ENTRY_KIND STREQUAL "autostart")
  vokil_xdg_folder(_vokil_config XDG_CONFIG_HOME ".config")
  file(INSTALL "${VOKIL_DESKTOP_BINARY}/vokil.desktop" DESTINATION "${_vokil_config}/autostart"
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
else()
  message(FATAL_ERROR "Unknown desktop entry kind: ${VOKIL_ENTRY_KIND}")
endif()
