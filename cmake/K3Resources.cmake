# The bundle's Contents/Resources: our SVG artwork, and fonts taken from Debian's font packages
# (DejaVu Sans and DejaVu Sans Bold serve under the names verdana.ttf and verdanab.ttf).
set(K3_RESOURCES_DIR ${K3_BUNDLE_DIR}/Contents/Resources)

find_file(K3_FONT_ROBOTO Roboto-Regular.ttf PATHS /usr/share/fonts/truetype/roboto/unhinted/RobotoTTF
          NO_DEFAULT_PATH REQUIRED)
find_file(K3_FONT_FORKAWESOME forkawesome-webfont.ttf PATHS /usr/share/fonts/truetype/fork-awesome
          NO_DEFAULT_PATH REQUIRED)
find_file(K3_FONT_DEJAVU DejaVuSans.ttf PATHS /usr/share/fonts/truetype/dejavu NO_DEFAULT_PATH REQUIRED)
find_file(K3_FONT_DEJAVU_BOLD DejaVuSans-Bold.ttf PATHS /usr/share/fonts/truetype/dejavu NO_DEFAULT_PATH REQUIRED)

file(GLOB K3_ARTWORK CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/*.svg)
set(K3_RESOURCE_FILES "")
foreach(src ${K3_ARTWORK})
  get_filename_component(name ${src} NAME)
  list(APPEND K3_RESOURCE_PAIRS "${src}|${name}")
endforeach()
list(APPEND K3_RESOURCE_PAIRS "${K3_FONT_ROBOTO}|Roboto-Regular.ttf" "${K3_FONT_FORKAWESOME}|forkawesome-webfont.ttf"
     "${K3_FONT_DEJAVU}|verdana.ttf" "${K3_FONT_DEJAVU_BOLD}|verdanab.ttf")
foreach(pair ${K3_RESOURCE_PAIRS})
  string(REPLACE "|" ";" parts "${pair}")
  list(GET parts 0 src)
  list(GET parts 1 name)
  add_custom_command(OUTPUT ${K3_RESOURCES_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${K3_RESOURCES_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy ${src} ${K3_RESOURCES_DIR}/${name}
    DEPENDS ${src} VERBATIM)
  list(APPEND K3_RESOURCE_FILES ${K3_RESOURCES_DIR}/${name})
endforeach()
# The user's manual: docs/manual.md converted to HTML with cmark, beside the pictures it shows.
find_program(K3_CMARK cmark)
set(K3_MANUAL_SOURCE ${PROJECT_SOURCE_DIR}/docs/manual.md)
if(K3_CMARK)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${K3_MANUAL_SOURCE})
  file(READ ${K3_MANUAL_SOURCE} manual_text)
  string(REGEX MATCHALL "!\\[[^]]*\\]\\([^)]+\\)" manual_pictures "${manual_text}")
  foreach(picture ${manual_pictures})
    string(REGEX REPLACE "^.*\\(([^)]+)\\)$" "\\1" name "${picture}")
    add_custom_command(OUTPUT ${K3_RESOURCES_DIR}/${name}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${K3_RESOURCES_DIR}
      COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/docs/${name} ${K3_RESOURCES_DIR}/${name}
      DEPENDS ${PROJECT_SOURCE_DIR}/docs/${name} VERBATIM)
    list(APPEND K3_RESOURCE_FILES ${K3_RESOURCES_DIR}/${name})
  endforeach()
  add_custom_command(OUTPUT ${K3_RESOURCES_DIR}/manual.html
    COMMAND ${CMAKE_COMMAND} -E make_directory ${K3_RESOURCES_DIR}
    COMMAND ${CMAKE_COMMAND} -DCMARK=${K3_CMARK} -DIN=${K3_MANUAL_SOURCE} -DOUT=${K3_RESOURCES_DIR}/manual.html
            -P ${PROJECT_SOURCE_DIR}/cmake/K3Manual.cmake
    DEPENDS ${K3_MANUAL_SOURCE} ${PROJECT_SOURCE_DIR}/cmake/K3Manual.cmake VERBATIM)
  list(APPEND K3_RESOURCE_FILES ${K3_RESOURCES_DIR}/manual.html)
else()
  message(WARNING "cmark not found (Debian package cmark): the bundle is built without its manual")
endif()

add_custom_target(k3_resources ALL DEPENDS ${K3_RESOURCE_FILES})
