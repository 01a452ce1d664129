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
# of the calling CMakeLists.txt. Its public headers are those in the folder's
# include/, the only path its users get; the rest of the folder is private to
# the library, so that a stray include of a private header does not compile.
# Tests reach the private headers through <name>_internal, which nothing in
# the product links.
function(orv_library name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  orv_collect_sources(srcs ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT srcs)
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name}
    PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  if(A_DEPS)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  endif()
  add_library(${name}_internal INTERFACE)
  target_include_directories(${name}_internal INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name}_internal INTERFACE ${name})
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

# orv_symbol_file(<target>): splits a Windows program's debugging information
# into <name>.debug beside it, and leaves the program without it but with a
# link to that file (by name, looked up beside the program). The system's
# debug-help library on a Windows host does not read the compiler's debugging
# format anyway, so a crash report there shows frames by module and offset;
# the symbol file turns those back into functions and source lines
# (x86_64-w64-mingw32-addr2line, docs/guide.md). Wine's debug-help library
# follows the link, so the report under Wine still names functions and lines.
function(orv_symbol_file target)
  if(NOT WIN32 OR NOT CMAKE_OBJCOPY)
    return()
  endif()
  set(symbols $<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_BASE_NAME:${target}>.debug)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${symbols}
    COMMAND ${CMAKE_OBJCOPY} --strip-debug --add-gnu-debuglink=${symbols} $<TARGET_FILE:${target}>
    COMMENT "Moving the debugging information of ${target} into its symbol file"
    VERBATIM)
endfunction()
