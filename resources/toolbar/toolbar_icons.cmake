# The toolbar pictures: resources/toolbar/icons.txt names, per command, a
# 16 x 16 picture of the Tango icon theme (Debian's tango-icon-theme, which
# scripts/setup installs). They are copied into the program at build time as
# Qt resources ":/toolbar/ID.png", so the terminal looks the same whatever
# icon theme (or none) the user's desktop has.
set(CORVANT_ICON_THEME_DIR /usr/share/icons/Tango/16x16 CACHE PATH "The Tango icon theme's 16 x 16 pictures")

function(corvant_toolbar_icons target)
  set(list_file ${CORVANT_ROOT}/resources/toolbar/icons.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
  file(STRINGS ${list_file} lines REGEX "^[0-9]")
  set(entries "")
  foreach(line ${lines})
    if(NOT line MATCHES "^([0-9]+) +([a-z]+/[a-z-]+)$")
      message(FATAL_ERROR "resources/toolbar/icons.txt: bad line '${line}'")
    endif()
    set(picture ${CORVANT_ICON_THEME_DIR}/${CMAKE_MATCH_2}.png)
    if(NOT EXISTS ${picture})
      message(FATAL_ERROR "The toolbar picture ${picture} is missing: install tango-icon-theme (scripts/setup)")
    endif()
    string(APPEND entries "    <file alias=\"toolbar/${CMAKE_MATCH_1}.png\">${picture}</file>\n")
  endforeach()
  set(qrc ${CMAKE_CURRENT_BINARY_DIR}/generated/toolbar_icons.qrc)
  file(WRITE ${qrc}.tmp "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"/\">\n${entries}  </qresource>\n</RCC>\n")
  file(COPY_FILE ${qrc}.tmp ${qrc} ONLY_IF_DIFFERENT)
  target_sources(${target} PRIVATE ${qrc})
endfunction()
