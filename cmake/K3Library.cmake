# Layers: every library sees only its own folders and those of the libraries it links to.
# Sources keep including by path from the repository root ("dsp/Biquad.h"); each library's include
# folder in the build tree holds links to just its own folders under those paths, so an include of
# a folder the library does not link to is not found and the build fails.

# k3_include_view(NAME PATHS path...)
# Makes build/include/NAME with a link per path (a folder or a single header, absolute or relative
# to the repository root) and returns the folder in K3_VIEW_DIR. A path that does not exist yet still gets
# its link, so a folder that is still empty builds and its first header is seen at once.
function(k3_include_view name)
  cmake_parse_arguments(A "" "" "PATHS" ${ARGN})
  set(view ${CMAKE_BINARY_DIR}/include/${name})
  file(MAKE_DIRECTORY ${view})
  foreach(p ${A_PATHS})
    if(IS_ABSOLUTE ${p})
      file(RELATIVE_PATH p ${PROJECT_SOURCE_DIR} ${p})
    endif()
    set(link ${view}/${p})
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT IS_SYMLINK ${link})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${p} ${link} SYMBOLIC)
    endif()
  endforeach()
  set(K3_VIEW_DIR ${view} PARENT_SCOPE)
endfunction()

# k3_glob_library(NAME DIRS dir... [LINKS libs...])
# A static library of every .cpp in the given folders (absolute or relative to the repository root;
# an empty library while they hold none) whose include folder is the view of those folders.
function(k3_glob_library name)
  cmake_parse_arguments(A "" "" "DIRS;LINKS" ${ARGN})
  set(srcs "")
  foreach(d ${A_DIRS})
    get_filename_component(d ${d} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
    file(GLOB s CONFIGURE_DEPENDS ${d}/*.cpp ${d}/*.c)
    list(APPEND srcs ${s})
  endforeach()
  set(empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
  if(NOT EXISTS ${empty})
    file(WRITE ${empty} "// keeps a library without sources buildable\n")
  endif()
  add_library(${name} STATIC ${srcs} ${empty})
  k3_include_view(${name} PATHS ${A_DIRS})
  target_include_directories(${name} PUBLIC ${K3_VIEW_DIR})
  target_link_libraries(${name} PUBLIC ${A_LINKS})
endfunction()

# k3_header_view(NAME HEADERS path... [LINKS libs...])
# A header-only library that lets its users see single headers of another folder and nothing else.
function(k3_header_view name)
  cmake_parse_arguments(A "" "" "HEADERS;LINKS" ${ARGN})
  add_library(${name} INTERFACE)
  k3_include_view(${name} PATHS ${A_HEADERS})
  target_include_directories(${name} INTERFACE ${K3_VIEW_DIR})
  target_link_libraries(${name} INTERFACE ${A_LINKS})
endfunction()
