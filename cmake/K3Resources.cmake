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
add_custom_target(k3_resources ALL DEPENDS ${K3_RESOURCE_FILES})
