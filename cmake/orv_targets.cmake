# Source selection shared by every library and program: each folder's .cpp
# files are compiled, and per-platform files pick themselves by suffix
# (*_win32.cpp for the Windows build, *_posix.cpp for the native one); a
# win32/ subfolder is Windows-only.
function(orv_collect_sources out dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  if(WIN32)
    list(FILTER srcs EXCLUDE REGEX "_posix(_test)?\\.(cpp|c)$")
    list(FILTER srcs EXCLUDE REGEX "/posix/")
  else()
    list(FILTER srcs EXCLUDE REGEX "_win32(_test)?\\.(cpp|c)$")
    list(FILTER srcs EXCLUDE REGEX "/win32/")
  endif()
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# orv_library(<name> [DEPS <targets...>]): a static library from the folder
# of the calling CMakeLists.txt, with that folder as its public include path.
function(orv_library name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  orv_collect_sources(srcs ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT srcs)
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  if(A_DEPS)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  endif()
endfunction()

# orv_program(<name> [DEPS <targets...>]): one of the three programs.
function(orv_program name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  orv_collect_sources(srcs ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  if(COMMAND orv_sign_after_build)
    orv_sign_after_build(${name})
  endif()
endfunction()
