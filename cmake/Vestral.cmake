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

# vestral_forbid_links(<target> <forbidden...>): stops the configuration when the target links
# any of the forbidden targets, directly or through the libraries it links (a static library's
# private links count: they reach every program that links it).
function(vestral_forbid_links target)
  set(seen "")
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo t)
    if(t IN_LIST seen OR NOT TARGET ${t})
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(real ${t} ALIASED_TARGET)
    if(real)
      list(APPEND todo ${real})
      continue()
    endif()
    set(libs "")
    get_target_property(type ${t} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(own ${t} LINK_LIBRARIES)
      if(own)
        list(APPEND libs ${own})
      endif()
    endif()
    get_target_property(iface ${t} INTERFACE_LINK_LIBRARIES)
    if(iface)
      list(APPEND libs ${iface})
    endif()
    foreach(lib ${libs})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
      if(NOT lib MATCHES "^\\$<")
        list(APPEND todo ${lib})
      endif()
    endforeach()
  endwhile()
  foreach(f ${ARGN})
    if(TARGET ${f})
      get_target_property(real ${f} ALIASED_TARGET)
      if(real)
        set(f ${real})
      endif()
    endif()
    if(f IN_LIST seen)
      message(FATAL_ERROR "${target} must not link ${f} (it shows no window); see its CMakeLists.txt")
    endif()
  endforeach()
endfunction()
