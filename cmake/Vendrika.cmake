# vendrika_library(<folder> [DEPS <targets>...])
#   Builds every *.cpp directly in the folder into the static library <folder>.
#   The repository root is the include root: #include "store/store.h".
#   Every folder library links all the others (see below); DEPS names
#   outside libraries.
# vendrika_tests(<folder> [DEPS <targets>...])
#   Builds tests/*.cpp into <folder>_tests (CTest label <folder>) and
#   tests/e2e/*.cpp into <folder>_e2e_tests (labels <folder> and e2e).
function(vendrika_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(NOT srcs)
    set(srcs ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  # The folders call one another freely, so every folder library links all
  # the others; the link line groups them (see the top-level CMakeLists).
  set(others ${VENDRIKA_FOLDERS})
  list(REMOVE_ITEM others ${name})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} ${others} Threads::Threads)
endfunction()

function(vendrika_test_target target label)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/testtmp.cpp)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_compile_definitions(${target} PRIVATE
    VENDRIKA_SOURCE_DIR="${PROJECT_SOURCE_DIR}" VENDRIKA_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${target}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60)
  # The labels are set by a file of our own, read after the discovered
  # tests: a list given through the discovery's PROPERTIES is split into
  # separate words, so a second label would be lost.
  set(labelfile ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake)
  file(WRITE ${labelfile}
    "if(${target}_TESTS)\n"
    "  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${ARG_LABELS}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labelfile})
endfunction()

function(vendrika_tests name)
  if(NOT VENDRIKA_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB unit CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  file(GLOB e2e CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/*.cpp)
  if(unit)
    vendrika_test_target(${name}_tests ${name} SOURCES ${unit} DEPS ${name} ${ARG_DEPS} LABELS ${name})
  endif()
  if(e2e)
    vendrika_test_target(${name}_e2e_tests ${name} SOURCES ${e2e} DEPS ${name} ${ARG_DEPS} LABELS "${name};e2e")
  endif()
endfunction()
