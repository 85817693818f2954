# kestova_component(<target> [HOT] INCLUDE_ROOT <dir> [DEPS ...] [PRIVATE_DEPS ...] [TEST_DEPS ...]
#                   [TEST_LABELS ...])
#
# One library per folder: every .c/.cpp/.S below the folder, except tests/, bench/, fuzz/ and
# sub-folders that are components of their own (they have a CMakeLists.txt).
# Tests: every tests/*.cpp of the folder builds into one GoogleTest binary <target>_tests,
# registered with CTest. The include root is the directory that #include paths start from.
# A GoogleTest binary that skipped any test is reported by CTest as skipped, not as passed.
# (CTest then ignores the exit code: scripts/test fails a skipped entry whose output shows a failure.)
set(KESTOVA_GTEST_SKIPPED "\\[  SKIPPED \\]")

# Under the sanitizers a source at -O3 takes two to three times as long to compile as in the normal
# build, and about half of that at -O1. The interface's libraries compile at -O1 there (the tests
# have a level of their own, below); under AddressSanitizer a HOT library (the audio thread's code:
# the engine, the DSP cores, the devices and rings; the renderer's inner loops: gui-core's
# tessellator, raster-core) keeps -O3, so the audio callbacks on a real JACK server still keep up
# and the pixel tests stay quick.
# The ThreadSanitizer pass runs no test on a real server, so there everything is at -O1.
function(kestova_sanitized_at_o1 target)
  if(KESTOVA_SANITIZE)
    target_compile_options(${target} PRIVATE -O1)
  endif()
endfunction()

# The test binaries' own code is set-up and assertions, which costs next to nothing at run time
# at any level, while the optimiser is a third of their compile time: they compile at -O1 in the
# normal build (-O3 took half as long again) and at -O0 under the sanitizers (-O1 took half as
# long again there, with the instrumentation). What they test is the libraries, which keep their
# build's level.
function(kestova_test_optimisation target)
  if(KESTOVA_SANITIZE)
    target_compile_options(${target} PRIVATE -O0)
  else()
    target_compile_options(${target} PRIVATE -O1)
  endif()
endfunction()

# Sources compile in batches (CMake's unity build), the libraries' and the tests': a source spends
# most of its compile time parsing the headers it shares with its neighbours (the standard
# library, gui-core, the kit, GoogleTest), and a batch parses them once. The files of a batch share
# one translation unit and so one anonymous namespace: a file whose file-local helpers would meet a
# neighbour's same-named ones keeps them in a namespace named after the file. GCC reads an
# included source as a header and warns that a type in its anonymous namespace is used by a type
# with linkage; in a source file that is what the anonymous namespace is for, so the batches leave
# that warning out. Inlining across a batch also gives GCC 12's flow analysis the optional-member
# false alarms the sanitizer builds see (below in the top-level list); as there, they are printed
# but do not stop the build.
option(KESTOVA_UNITY "Compile each library's and test binary's sources in batches" ON)
set(KESTOVA_UNITY_BATCH 8 CACHE STRING "Source files per batch when KESTOVA_UNITY is on")

# A file that defines macros at file level (an stb implementation, a dispatch level's namespace)
# or includes Xlib's headers, directly or through GLX's (whose None, Bool, Status and True macros
# would rewrite the code of every file after them), compiles on its own. CMake already leaves out
# files with compile options of their own (the AVX and SSE levels).
function(kestova_unity target)
  if(KESTOVA_UNITY)
    get_target_property(srcs ${target} SOURCES)
    foreach(src IN LISTS srcs)
      file(STRINGS ${src} own REGEX "^#(include <(X11/|GL/glx)|define )" LIMIT_COUNT 1)
      if(own)
        set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
                                               UNITY_BUILD_BATCH_SIZE ${KESTOVA_UNITY_BATCH})
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage -Wno-error=maybe-uninitialized)
  endif()
endfunction()

function(kestova_component target)
  cmake_parse_arguments(K "HOT" "INCLUDE_ROOT" "DEPS;PRIVATE_DEPS;TEST_DEPS;TEST_LABELS" ${ARGN})
  if(NOT K_INCLUDE_ROOT)
    set(K_INCLUDE_ROOT ${CMAKE_CURRENT_SOURCE_DIR}/include)
  endif()

  file(GLOB_RECURSE rel_srcs CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c ${CMAKE_CURRENT_SOURCE_DIR}/*.S)
  file(GLOB_RECURSE sub_lists CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  set(srcs "")
  foreach(s IN LISTS rel_srcs)
    if(s MATCHES "(^|/)(tests|bench|fuzz)/")
      continue()
    endif()
    set(skip FALSE)
    foreach(sub IN LISTS sub_lists)
      get_filename_component(subdir ${sub} DIRECTORY)
      string(LENGTH "${subdir}/" n)
      string(SUBSTRING "${s}" 0 ${n} head)
      if(head STREQUAL "${subdir}/")
        set(skip TRUE)
      endif()
    endforeach()
    if(NOT skip)
      list(APPEND srcs ${CMAKE_CURRENT_SOURCE_DIR}/${s})
    endif()
  endforeach()

  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${K_INCLUDE_ROOT})
    target_link_libraries(${target} PUBLIC ${K_DEPS} Threads::Threads PRIVATE ${K_PRIVATE_DEPS})
    kestova_unity(${target})
    if(NOT K_HOT OR KESTOVA_SANITIZE STREQUAL "thread")
      kestova_sanitized_at_o1(${target})
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${K_INCLUDE_ROOT})
    target_link_libraries(${target} INTERFACE ${K_DEPS} Threads::Threads)
  endif()

  file(GLOB test_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(test_srcs AND KESTOVA_TESTS)
    add_executable(${target}_tests ${test_srcs})
    target_link_libraries(${target}_tests PRIVATE ${target} testkit ${K_TEST_DEPS} GTest::gtest_main GTest::gmock)
    target_compile_definitions(${target}_tests PRIVATE
      KESTOVA_SOURCE_DIR="${KESTOVA_ROOT}" KESTOVA_BUILD_DIR="${KESTOVA_OUTPUT_DIR}"
      KESTOVA_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
    kestova_test_optimisation(${target}_tests)
    kestova_unity(${target}_tests)
    add_test(NAME ${target} COMMAND ${target}_tests)
    set_tests_properties(${target} PROPERTIES TIMEOUT 600 SKIP_REGULAR_EXPRESSION "${KESTOVA_GTEST_SKIPPED}")
    if(K_TEST_LABELS)
      set_tests_properties(${target} PROPERTIES LABELS "${K_TEST_LABELS}")
    endif()
  endif()
endfunction()
