# The README of both packages from one source, desktop/README.package.in, so that what the two
# say in common cannot drift apart. The source's lines outside a block go into both files word for
# word; a block from a line %linux or %windows to a line %end goes into that system's file only;
# lines starting with %% are notes for whoever edits the source.
#
#   vokil_package_readme(Linux|Windows OUTPUT)
# writes OUTPUT at configure time: for Windows with CR LF line ends and a byte order mark (Notepad
# on a Japanese Windows then shows the Japanese right), for Linux with LF. @PROJECT_VERSION@ in the
# source becomes the project's version. As a script, for the tests:
#   cmake -DVOKIL_README_SYSTEM=Linux -DVOKIL_README_OUTPUT=FILE -DPROJECT_VERSION=V
#         -P cmake/package_readme.cmake
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

set(VOKIL_README_SOURCE ${CMAKE_CURRENT_LIST_DIR}/../desktop/README.package.in)

# The source's text for SYSTEM, in OUT: the blocks of the other system, the block markers and the
# notes taken out. Works on the whole text with string(FIND) rather than on a list of lines, since
# the text holds semicolons and brackets that CMake's lists would take apart.
function(vokil_readme_text system source out)
  file(READ "${source}" rest)
  string(REPLACE "\r\n" "\n" rest "${rest}")
  # An editor may have put a byte order mark at the source's start; the Windows file gets its own.
  string(ASCII 239 187 191 bom)
  string(REGEX REPLACE "^${bom}" "" rest "${rest}")
  set(kept "")
  set(block "")  # the system of the block we are in, empty outside a block
  set(line_no 0)
  while(NOT rest STREQUAL "")
    string(FIND "${rest}" "\n" end)
    if(end EQUAL -1)
      set(line "${rest}")
      set(rest "")
    else()
      string(SUBSTRING "${rest}" 0 ${end} line)
      math(EXPR end "${end} + 1")
      string(SUBSTRING "${rest}" ${end} -1 rest)
    endif()
    math(EXPR line_no "${line_no} + 1")
    if(line MATCHES "^%%")
      continue()
    elseif(line STREQUAL "%linux" OR line STREQUAL "%windows")
      if(NOT block STREQUAL "")
        message(FATAL_ERROR "${source}:${line_no}: ${line} inside the %${block} block")
      endif()
      string(SUBSTRING "${line}" 1 -1 block)
    elseif(line STREQUAL "%end")
      if(block STREQUAL "")
        message(FATAL_ERROR "${source}:${line_no}: %end outside a block")
      endif()
      set(block "")
    elseif(block STREQUAL "" OR block STREQUAL system)
      string(APPEND kept "${line}\n")
    endif()
  endwhile()
  if(NOT block STREQUAL "")
    message(FATAL_ERROR "${source}: the %${block} block has no %end")
  endif()
  set(${out} "${kept}" PARENT_SCOPE)
endfunction()

function(vokil_package_readme system output)
  if(system STREQUAL "Windows")
    set(newlines CRLF)
    string(ASCII 239 187 191 bom)  # U+FEFF in UTF-8
  elseif(system STREQUAL "Linux")
    set(newlines UNIX)
    set(bom "")
  else()
    message(FATAL_ERROR "vokil_package_readme: no README for the system ${system}")
  endif()
  string(TOLOWER "${system}" name)
  vokil_readme_text(${name} "${VOKIL_README_SOURCE}" text)
  file(CONFIGURE OUTPUT "${output}" CONTENT "${bom}${text}" @ONLY NEWLINE_STYLE ${newlines})
  if(NOT CMAKE_SCRIPT_MODE_FILE)
    # file(READ) does not make the build configure again when the source changes; this does.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${VOKIL_README_SOURCE}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  vokil_package_readme("${VOKIL_README_SYSTEM}" "${VOKIL_README_OUTPUT}")
endif()
