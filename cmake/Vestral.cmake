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

# vestral_test(<name> LABEL <label> SOURCES <src...> [LIBS <lib...>] [ENV <VAR=value...>] [SERIAL]
#              [TIMEOUT <seconds>] [SHARDS <n>] [E2E [SANITIZE <gtest filter>]])
# One GoogleTest program, run by CTest as one test named <name>: its cases share one process, so
# one test engine (tests/support/firebird) and whatever a suite starts in SetUpTestSuite serve
# them all. Run one case with `build/tests/<name> --gtest_filter=Suite.Case`.
# SHARDS n: n tests <name>.1 ... <name>.n instead, each running every n-th case (GoogleTest's
#   sharding, one engine each), for a long program whose cases may run side by side.
# SERIAL: for cases that hold what the whole machine shares (the fixed ports of the device
#   sockets, which no simulated device can bind then): runs in a network namespace of its own
#   where the machine gives one (VESTRAL_OWN_NETNS), else while no other test runs.
# TIMEOUT: for the whole program (default 1200 s).
# E2E: end-to-end (the installed programs run as children): label e2e as well, which the
#   sanitizer leg leaves out (ctest -LE e2e). SANITIZE <filter>: these cases form a test
#   <name>.core without the label, the one end-to-end test per program the sanitizer leg keeps.
# Suites named ...OnX run as the test <name>.x on a private X server (VESTRAL_ON_X=1, see
# tests/support/ui/x_server.h); found in the sources at configure time.
function(vestral_test name)
  cmake_parse_arguments(T "SERIAL;E2E" "LABEL;TIMEOUT;SHARDS;SANITIZE" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT T_LABEL)
    message(FATAL_ERROR "vestral_test(${name}): LABEL is required")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 1200)
  endif()
  if(NOT T_SHARDS)
    set(T_SHARDS 1)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

  set(labels ${T_LABEL})
  if(T_E2E)
    list(APPEND labels e2e)
  endif()
  set(env QT_QPA_PLATFORM=offscreen VESTRAL_TEST_BIN=${CMAKE_BINARY_DIR} ${T_ENV})
  # At exit the leak checker's tracer can crash reading a stale dynamic-TLS entry of a library
  # the engine client had loaded and let go ("Tracer caught signal 11", after every case
  # passed): programs on the test engine are checked without TLS as roots, and what only TLS
  # holds is suppressed (lsan_suppressions.h, which the engine support library brings).
  if(VESTRAL_SANITIZE AND "vst_test_firebird" IN_LIST T_LIBS)
    list(APPEND env LSAN_OPTIONS=use_tls=0)
  endif()
  # The cases on the X server, if the sources have any.
  set(onx FALSE)
  foreach(src ${T_SOURCES})
    get_filename_component(path ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(EXISTS ${path})
      file(READ ${path} text)
      if(text MATCHES "TEST(_F|_P)?\\([A-Za-z0-9_]*OnX,")
        set(onx TRUE)
      endif()
    endif()
  endforeach()
  set(rest "-*OnX.*")
  if(T_SANITIZE)
    string(APPEND rest ":${T_SANITIZE}")
    _vestral_add_test(${name}.core ${name} "${T_SANITIZE}-*OnX.*" "${T_LABEL}" "${env}" ${T_TIMEOUT} ${T_SERIAL} 1 1)
  endif()
  foreach(i RANGE 1 ${T_SHARDS})
    set(tname ${name})
    if(T_SHARDS GREATER 1)
      set(tname ${name}.${i})
    endif()
    _vestral_add_test(${tname} ${name} "${rest}" "${labels}" "${env}" ${T_TIMEOUT} ${T_SERIAL} ${i} ${T_SHARDS})
  endforeach()
  if(onx)
    _vestral_add_test(${name}.x ${name} "*OnX.*" "${labels}" "${env};VESTRAL_ON_X=1" ${T_TIMEOUT} ${T_SERIAL} 1 1)
  endif()
endfunction()

# Whether a test can have a network namespace of its own here: asked once per build folder.
set(_vestral_netns ${CMAKE_SOURCE_DIR}/tests/support/own-netns)
if(NOT DEFINED VESTRAL_OWN_NETNS)
  execute_process(COMMAND ${_vestral_netns} true RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(rc EQUAL 0)
    set(ok ON)
  else()
    set(ok OFF)
  endif()
  set(VESTRAL_OWN_NETNS ${ok} CACHE BOOL "Tests holding the fixed ports run in a network namespace of their own")
  message(STATUS "Fixed-port tests in their own network namespace: ${VESTRAL_OWN_NETNS}")
endif()

function(_vestral_add_test tname target filter labels env timeout serial shard shards)
  if(shards GREATER 1)
    math(EXPR index "${shard} - 1")
    list(APPEND env GTEST_TOTAL_SHARDS=${shards} GTEST_SHARD_INDEX=${index})
  endif()
  # The fixed-port programs and the X suites wait the longest: started first, they do not
  # stretch the end of a parallel run (CTest has no timings of its own on a fresh clone).
  set(cost 0)
  if(serial OR env MATCHES "VESTRAL_ON_X=1")
    set(cost 100)
  endif()
  set(wrap "")
  if(serial AND VESTRAL_OWN_NETNS)
    set(wrap ${_vestral_netns})
    set(serial FALSE)
  endif()
  add_test(NAME ${tname} COMMAND ${wrap} $<TARGET_FILE:${target}> --gtest_filter=${filter} --gtest_brief=1)
  set_tests_properties(${tname} PROPERTIES LABELS "${labels}" TIMEOUT ${timeout} RUN_SERIAL ${serial}
                       COST ${cost}
                       ENVIRONMENT "${env}")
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
