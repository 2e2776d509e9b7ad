# Flags go on targets, never globally.
function(zentrio_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
    -Woverloaded-virtual -Wimplicit-fallthrough)
  if(ZENTRIO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Every library and program of the project.
function(zentrio_library target)
  add_library(${target} STATIC)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  zentrio_warnings(${target})
endfunction()

# Adds the listed subfolders of the current folder that have a CMakeLists.txt,
# so a layer grows folder by folder without touching its parent's file.
macro(zentrio_add_existing_subdirs)
  foreach(_sub ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_sub}/CMakeLists.txt)
      add_subdirectory(${_sub})
    endif()
  endforeach()
endmacro()

# A layer library made of the subfolders that exist; none yet, no library.
# Subfolders add their sources with target_sources(<library> PRIVATE ...).
macro(zentrio_layer library)
  cmake_parse_arguments(_L "" "" "SUBDIRS;DEPENDS" ${ARGN})
  set(_found)
  foreach(_sub ${_L_SUBDIRS})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_sub}/CMakeLists.txt)
      list(APPEND _found ${_sub})
    endif()
  endforeach()
  if(_found)
    zentrio_library(${library})
    target_link_libraries(${library} PUBLIC ${_L_DEPENDS})
    foreach(_sub ${_found})
      add_subdirectory(${_sub})
    endforeach()
  endif()
endmacro()
