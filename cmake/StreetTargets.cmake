# Project-wide compile settings and small helpers for targets.

add_library(street_warnings INTERFACE)
target_compile_options(street_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow=local
                       -Wnon-virtual-dtor -Wno-missing-field-initializers)
if(STREET_WERROR)
  target_compile_options(street_warnings INTERFACE -Werror)
endif()

# Debug information compressed in objects and programs: a build with its test programs takes
# a fraction of the disk (a CI machine may have little), for a little more link time.
add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-gz>)
add_link_options(-gz)

# STREET_SANITIZE: a comma list handed to -fsanitize= (e.g. address,undefined or thread). It
# applies to every target, so third-party code built here is instrumented too.
set(STREET_SANITIZE "" CACHE STRING "Sanitizers for the whole build (address,undefined | thread)")
if(STREET_SANITIZE)
  set(_san -fsanitize=${STREET_SANITIZE} -fno-omit-frame-pointer)
  if(STREET_SANITIZE MATCHES "undefined")
    # A report must fail the test, not scroll past.
    list(APPEND _san -fno-sanitize-recover=undefined)
  endif()
  add_compile_options(${_san})
  add_link_options(${_san})
  add_compile_definitions(STREET_SANITIZED=1)
  # GCC's flow analysis sees through the instrumentation badly and warns falsely (libstdc++'s
  # <regex>, std::function); the normal build keeps this warning.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(street_warnings INTERFACE -Wno-maybe-uninitialized)
    # Boost.Asio's fences, which ThreadSanitizer does not model; its reports still fail tests.
    if(STREET_SANITIZE MATCHES "thread")
      target_compile_options(street_warnings INTERFACE -Wno-tsan)
    endif()
  endif()
endif()

include(GoogleTest)

# street_add_test(<name> SOURCES ... [LIBS ...])
# One GoogleTest executable, its cases registered with CTest one by one.
function(street_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main street_warnings)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # Beyond what its libraries see, a test sees the test tree (its own fixtures).
  set_property(TARGET ${name} PROPERTY STREET_SEES_ALSO tests)
  target_compile_definitions(${name} PRIVATE
    STREET_SOURCE_DIR="${CMAKE_SOURCE_DIR}" STREET_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  # Listing the cases of a cold binary on a busy machine can pass the default 5 s.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    TEST_PREFIX "${name}."
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES TIMEOUT 300)
endfunction()

# street_add_bench(<name> SOURCES ... [LIBS ...])
function(street_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark street_warnings)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  set_property(TARGET ${name} PROPERTY STREET_SEES_ALSO tests)
  target_compile_definitions(${name} PRIVATE
    STREET_SOURCE_DIR="${CMAKE_SOURCE_DIR}" STREET_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
endfunction()

# Adds every direct or nested folder of the current source folder that has a CMakeLists.txt
# and whose parent folder does not (so a folder can take over its own subfolders).
function(street_add_subfolders)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT lists)
  set(added "")
  foreach(l IN LISTS lists)
    get_filename_component(dir ${l} DIRECTORY)
    set(covered FALSE)
    foreach(a IN LISTS added)
      string(FIND "${dir}/" "${a}/" pos)
      if(pos EQUAL 0)
        set(covered TRUE)
      endif()
    endforeach()
    if(NOT covered)
      add_subdirectory(${dir})
      list(APPEND added ${dir})
    endif()
  endforeach()
endfunction()

# Layers kept by the build. Includes are written from the repository root ("engine/...",
# "app/..."), yet no target has the repository root on its include path: each gets a folder
# of its own, <build>/include-roots/<target>, holding symlinks to just the repository paths it
# may include, so including anything else fails to compile.
#
#   street_sees(<target> <path>... [EXCEPT <path>...])
#
# A target that does not call it (programs, tests, benchmarks) sees, at the end of the
# configure step, what the libraries it links see, plus its STREET_SEES_ALSO paths (the test
# tree, for tests and benchmarks).
set(STREET_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include-roots)

# <path> as the paths to link: itself, or when something under it is left out, its children
# (recursively) but those.
function(_street_expand out path)
  set(split FALSE)
  foreach(e IN LISTS ARGN)
    if(e STREQUAL path)
      set(${out} "" PARENT_SCOPE)
      return()
    endif()
    string(FIND "${e}" "${path}/" pos)
    if(pos EQUAL 0)
      set(split TRUE)
    endif()
  endforeach()
  if(NOT split)
    set(${out} ${path} PARENT_SCOPE)
    return()
  endif()
  # CONFIGURE_DEPENDS: a folder added later is linked at the next build.
  file(GLOB children CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR}
       ${CMAKE_SOURCE_DIR}/${path}/*)
  set(result "")
  foreach(c IN LISTS children)
    _street_expand(sub ${c} ${ARGN})
    list(APPEND result ${sub})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Drops duplicates and paths under another one of the list.
function(_street_normalize out)
  set(paths ${ARGN})
  list(REMOVE_DUPLICATES paths)
  set(kept "")
  foreach(p IN LISTS paths)
    set(covered FALSE)
    foreach(q IN LISTS paths)
      string(FIND "${p}" "${q}/" pos)
      if(pos EQUAL 0)
        set(covered TRUE)
      endif()
    endforeach()
    if(NOT covered)
      list(APPEND kept ${p})
    endif()
  endforeach()
  list(SORT kept)
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

function(_street_make_root target)
  set(root ${STREET_INCLUDE_ROOTS}/${target})
  # Removes the links, never what they point to.
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(p IN LISTS ARGN)
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${p})
      message(FATAL_ERROR "${target} is given ${p} to see, which is not in the repository")
    endif()
    get_filename_component(parent ${root}/${p} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${p} ${root}/${p} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PRIVATE ${root})
  set_property(TARGET ${target} PROPERTY STREET_SEES ${ARGN})
endfunction()

function(street_sees target)
  cmake_parse_arguments(ARG "" "" "EXCEPT" ${ARGN})
  set(paths "")
  foreach(p IN LISTS ARG_UNPARSED_ARGUMENTS)
    _street_expand(e ${p} ${ARG_EXCEPT})
    list(APPEND paths ${e})
  endforeach()
  _street_normalize(paths ${paths})
  _street_make_root(${target} ${paths})
endfunction()

# What the libraries in <libs> see, through libraries that set nothing themselves.
function(_street_seen_through out)
  set(result "")
  foreach(lib IN LISTS ARGN)
    if(lib MATCHES "^\\$<" OR NOT TARGET ${lib})
      continue()
    endif()
    get_target_property(imported ${lib} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(sees ${lib} STREET_SEES)
    if(NOT sees)
      get_target_property(next ${lib} INTERFACE_LINK_LIBRARIES)
      if(next)
        _street_seen_through(sees ${next})
      else()
        set(sees "")
      endif()
    endif()
    list(APPEND result ${sees})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(_street_targets_in out dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(d IN LISTS subdirs)
    _street_targets_in(more ${d})
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(_street_roots_from_links)
  _street_targets_in(targets ${CMAKE_SOURCE_DIR})
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(sees ${t} STREET_SEES)
    if(sees)
      continue()
    endif()
    get_target_property(links ${t} LINK_LIBRARIES)
    set(paths "")
    if(links)
      _street_seen_through(paths ${links})
    endif()
    get_target_property(also ${t} STREET_SEES_ALSO)
    if(also)
      list(APPEND paths ${also})
    endif()
    _street_normalize(paths ${paths})
    _street_make_root(${t} ${paths})
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _street_roots_from_links)
