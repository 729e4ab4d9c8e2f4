# Runs a test command in a network namespace of its own (see the script).
set(QUORIX_OWN_NETWORK ${PROJECT_SOURCE_DIR}/tests/support/own_network.sh)

# quorix_own_network(<test>...): the tests' commands run through QUORIX_OWN_NETWORK (their first
# word), so they have the local server's loopback port range to themselves; where no namespace
# can be made, the script's exit code 77 shows them as skipped.
function(quorix_own_network)
  set_tests_properties(${ARGN} PROPERTIES SKIP_RETURN_CODE 77)
endfunction()

# quorix_test(NAME <name> SOURCES ... LIBS ... [LABELS ...] [TIMEOUT <s>] [OWN_NETWORK])
# One GoogleTest executable registered with CTest; OWN_NETWORK runs it in a network namespace of
# its own (QUORIX_OWN_NETWORK).
function(quorix_test)
  cmake_parse_arguments(T "OWN_NETWORK" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${T_NAME} PRIVATE
    QUORIX_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QUORIX_BINARY_DIR="${PROJECT_BINARY_DIR}"
    QUORIX_RESOURCE_DIR="${QUORIX_RESOURCE_DIR}")
  if(T_OWN_NETWORK)
    add_test(NAME ${T_NAME} COMMAND ${QUORIX_OWN_NETWORK} $<TARGET_FILE:${T_NAME}>)
    quorix_own_network(${T_NAME})
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
endfunction()

# quorix_library(<name> SOURCES ... [DEPS ...]): a static library of the listed sources of the
# current folder. Includes are rooted at the project's top.
function(quorix_library name)
  cmake_parse_arguments(L "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT L_SOURCES)
    message(FATAL_ERROR "quorix_library(${name}) lists no sources")
  endif()
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC host_common ${L_DEPS})
endfunction()
