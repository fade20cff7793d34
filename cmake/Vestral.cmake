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

# What each test took at the last measure (tests/test_costs.txt, "<test> <seconds>" a line,
# from build/Testing/Temporary/CTestCostData.txt of a plain run on 2 cores): CTest starts the
# longest first, so the end of a parallel run is not one long test alone. A test not listed
# yet gets the estimate below; CTest's own timings take over from the second run in a folder.
set(_vestral_costs ${CMAKE_SOURCE_DIR}/tests/test_costs.txt)
if(EXISTS ${_vestral_costs})
  file(STRINGS ${_vestral_costs} lines REGEX "^[^# ]+ [0-9.]+$")
  foreach(line ${lines})
    string(REPLACE " " ";" pair ${line})
    list(GET pair 0 n)
    list(GET pair 1 c)
    set(_vestral_cost_${n} ${c})
  endforeach()
endif()

function(_vestral_add_test tname target filter labels env timeout serial shard shards)
  if(shards GREATER 1)
    math(EXPR index "${shard} - 1")
    list(APPEND env GTEST_TOTAL_SHARDS=${shards} GTEST_SHARD_INDEX=${index})
  endif()
  # The measured cost (above); without one, the fixed-port programs and the X suites, which
  # wait the longest, count as long (CTest has no timings of its own on a fresh clone).
  set(cost 0)
  if(DEFINED _vestral_cost_${tname})
    set(cost ${_vestral_cost_${tname}})
  elseif(serial OR env MATCHES "VESTRAL_ON_X=1")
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

# _vestral_link_closure(<target> <out>): the target and every target it links, directly or
# through the libraries it links (a static library's private links count: they reach every
# program that links it); aliases resolved.
function(_vestral_link_closure target out)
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
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# vestral_forbid_links(<target> <forbidden...>): stops the configuration when the target links
# any of the forbidden targets, directly or through the libraries it links.
function(vestral_forbid_links target)
  _vestral_link_closure(${target} seen)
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

# ---- build time ------------------------------------------------------------------------------
# Precompiled headers for the tests, simulators and test supports (tests/), and in the
# sanitizer build for every target: what nearly every source includes (the standard library,
# GoogleTest and GoogleMock, Qt Widgets where a target links it) is parsed once per kind of
# target and reused by every target of that kind (REUSE_FROM), instead of once per source.
# (The programs' own code in the plain build stays without: at -O2 with the precompiled
# header GCC 12 reports false -Warray-bounds in std::string's inlined copies, which -Werror
# would fail on.) A kind is the
# same compile options, executable or library, and the same of these libraries linked: the
# compiler takes a precompiled header only with the flags it was made with. A target opts out
# with the property VESTRAL_NO_PCH (or DISABLE_PRECOMPILE_HEADERS); targets with compile options
# of their own that force an include stay without.
option(VESTRAL_PCH "Precompiled headers shared between targets (GCC)" ON)

set(_vestral_pch_std <algorithm> <array> <atomic> <chrono> <cstdint> <cstdio> <cstdlib> <cstring>
    <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <set> <sstream>
    <string> <string_view> <thread> <vector>)
set(_vestral_pch_gtest <gtest/gtest.h> <gmock/gmock.h>)
set(_vestral_pch_qt <QApplication> <QImage> <QPainter> <QWidget>)

function(_vestral_all_targets dir out)
  get_property(ts DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(s ${subs})
    _vestral_all_targets(${s} more)
    list(APPEND ts ${more})
  endforeach()
  set(${out} ${ts} PARENT_SCOPE)
endfunction()

# _vestral_compile_usage(<target> <out>): the targets whose usage requirements (include folders,
# definitions, options) reach the target's compilation: those it links and, from each, what
# that one links publicly, not what a library links only privately.
function(_vestral_compile_usage target out)
  set(seen "")
  get_target_property(todo ${target} LINK_LIBRARIES)
  if(NOT todo)
    set(todo "")
  endif()
  while(todo)
    list(POP_FRONT todo t)
    if(t MATCHES "^\\$<" OR t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    if(NOT TARGET ${t})
      continue()
    endif()
    get_target_property(real ${t} ALIASED_TARGET)
    if(real)
      list(APPEND todo ${real})
      continue()
    endif()
    get_target_property(iface ${t} INTERFACE_LINK_LIBRARIES)
    if(iface)
      list(APPEND todo ${iface})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Called once, after every folder is added.
function(vestral_precompile_headers)
  if(NOT VESTRAL_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  # Qt's targets as the folders that use it see them (imported targets are local to a folder).
  find_package(Qt6 QUIET COMPONENTS Core Gui Widgets)
  set(scope ${CMAKE_SOURCE_DIR}/tests)
  if(VESTRAL_SANITIZE)
    set(scope ${CMAKE_SOURCE_DIR})
  endif()
  _vestral_all_targets(${scope} targets)
  set(kinds "")
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(off ${t} VESTRAL_NO_PCH)
    get_target_property(off2 ${t} DISABLE_PRECOMPILE_HEADERS)
    get_target_property(own ${t} PRECOMPILE_HEADERS)
    get_target_property(srcs ${t} SOURCES)
    if(off OR off2 OR own OR NOT srcs MATCHES "\\.cpp(;|$)")
      continue()
    endif()
    get_target_property(opts ${t} COMPILE_OPTIONS)
    if(NOT opts)
      set(opts "")
    endif()
    if(opts MATCHES "(^|;)-include(;|$)|-fsanitize=fuzzer")
      continue()
    endif()
    _vestral_compile_usage(${t} linked)
    set(gtest OFF)
    if("GTest::gtest" IN_LIST linked OR "GTest::gmock" IN_LIST linked OR "GTest::gtest_main" IN_LIST linked)
      set(gtest ON)
    endif()
    # Qt brings -fPIC and its module definitions to whatever uses it: a kind of its own per
    # module, its headers precompiled for Widgets.
    set(qt OFF)
    foreach(m Core Gui Widgets)
      if("Qt6::${m}" IN_LIST linked)
        set(qt ${m})
      endif()
    endforeach()
    set(exe lib)
    if(type STREQUAL "EXECUTABLE")
      set(exe exe)
    endif()
    string(MD5 kind "${exe}|${gtest}|${qt}|${opts}")
    string(SUBSTRING ${kind} 0 8 kind)
    set(donor vst_pch_${kind})
    if(NOT TARGET ${donor})
      set(src ${CMAKE_BINARY_DIR}/pch/${donor}.cpp)
      if(exe STREQUAL "exe")
        file(WRITE ${src} "int main() { return 0; }\n")
        add_executable(${donor} EXCLUDE_FROM_ALL ${src})
      else()
        file(WRITE ${src} "int ${donor}() { return 0; }\n")
        add_library(${donor} STATIC EXCLUDE_FROM_ALL ${src})
      endif()
      set_target_properties(${donor} PROPERTIES COMPILE_OPTIONS "${opts}"
                            RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/pch
                            ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/pch)
      set(headers ${_vestral_pch_std})
      if(gtest)
        target_link_libraries(${donor} PRIVATE GTest::gmock GTest::gtest)
        list(APPEND headers ${_vestral_pch_gtest})
      endif()
      if(qt)
        target_link_libraries(${donor} PRIVATE Qt6::${qt})
      endif()
      if(qt STREQUAL "Widgets")
        list(APPEND headers ${_vestral_pch_qt})
      endif()
      target_precompile_headers(${donor} PRIVATE ${headers})
      list(APPEND kinds ${donor})
    endif()
    target_precompile_headers(${t} REUSE_FROM ${donor})
  endforeach()
  list(LENGTH kinds n)
  message(STATUS "Precompiled headers: ${n} kinds of targets")
endfunction()

# The linker: mold (scripts/packages.txt) links the several hundred test programs in a fraction
# of the default linker's time; without it the default linker.
set(VESTRAL_LINKER mold CACHE STRING "Linker for -fuse-ld (empty: the compiler's default)")
if(VESTRAL_LINKER)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=${VESTRAL_LINKER} VESTRAL_LINKER_WORKS)
  if(VESTRAL_LINKER_WORKS)
    add_link_options(-fuse-ld=${VESTRAL_LINKER})
  endif()
endif()
