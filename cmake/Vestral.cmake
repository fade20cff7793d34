# Build helpers shared by every folder.

# Adds, in the given order, the listed subfolders that have a CMakeLists.txt,
# then every other immediate subfolder that has one (alphabetically).
function(vestral_add_children)
  set(done "")
  foreach(d ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/CMakeLists.txt)
      add_subdirectory(${d})
      list(APPEND done ${d})
    endif()
  endforeach()
  file(GLOB kids RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT kids)
  foreach(d ${kids})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${d}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/CMakeLists.txt
       AND NOT d IN_LIST done)
      add_subdirectory(${d})
    endif()
  endforeach()
endfunction()

# vestral_test(<name> LABEL <label> SOURCES <src...> [LIBS <lib...>] [ENV <VAR=value...>] [SERIAL])
# One GoogleTest executable; each test case becomes a CTest test with the label.
# SERIAL: its cases run while no other test runs, for cases that hold what the whole machine
# shares (the fixed ports of the device sockets, which no simulated device can bind then).
# Cases of suites named ...OnX run on a private X server (VESTRAL_ON_X=1, see
# tests/support/ui/x_server.h); all others on the offscreen platform.
function(vestral_test name)
  cmake_parse_arguments(T "SERIAL" "LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT T_LABEL)
    message(FATAL_ERROR "vestral_test(${name}): LABEL is required")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # The environment reaches each case through env(1) as the test's launcher: the
  # ENVIRONMENT property of discovered tests keeps only its first entry on this CMake.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
    "/usr/bin/env;QT_QPA_PLATFORM=offscreen;VESTRAL_TEST_BIN=${CMAKE_BINARY_DIR};${T_ENV}")
  set(serial FALSE)
  if(T_SERIAL)
    set(serial TRUE)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST TEST_FILTER "-*OnX.*"
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT} RUN_SERIAL ${serial})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST TEST_FILTER "*OnX.*"
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT} RUN_SERIAL ${serial} ENVIRONMENT VESTRAL_ON_X=1)
endfunction()
