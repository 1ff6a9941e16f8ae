# Project-wide compile settings and small helpers for targets.

add_library(street_warnings INTERFACE)
target_compile_options(street_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow=local
                       -Wnon-virtual-dtor -Wno-missing-field-initializers)
if(STREET_WERROR)
  target_compile_options(street_warnings INTERFACE -Werror)
endif()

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
  target_compile_definitions(${name} PRIVATE
    STREET_SOURCE_DIR="${CMAKE_SOURCE_DIR}" STREET_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_PREFIX "${name}."
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES TIMEOUT 300)
endfunction()

# street_add_bench(<name> SOURCES ... [LIBS ...])
function(street_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark street_warnings)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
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
