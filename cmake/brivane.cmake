# Shared build helpers: dependency lookup and the one-library-one-test-program pattern.

macro(brivane_find_dependencies)
  find_package(PkgConfig REQUIRED)
  find_package(nlohmann_json 3.11 REQUIRED)
  find_package(fmt REQUIRED)
  find_package(spdlog REQUIRED)
  find_package(Threads REQUIRED)
  if(BRIVANE_TESTS)
    find_package(GTest REQUIRED)
  endif()
  if(BRIVANE_BENCH OR BRIVANE_TESTS)
    find_package(benchmark REQUIRED)
  endif()
endmacro()

# The data folders a test program reads, as paths relative to the source folder, where the tests
# run (ctest's working folder; run a test program by hand from there too). Relative, they are the
# same text in every clone, so that ccache shares the test objects between clones in different
# folders.
function(brivane_test_paths target)
  file(RELATIVE_PATH data ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/tests/data)
  target_compile_definitions(${target} PRIVATE BRIVANE_TEST_DATA="${data}" BRIVANE_SOURCE_DIR=".")
endfunction()

# Precompiled headers: the library json's (nlohmann's JSON and fmt) is built once and used by
# every library and every one-file program; the test programs share one that adds gtest and gmock
# (brivane_test_pch in the top CMakeLists.txt). Reuse needs the same compiler flags, which holds
# within one build; a header that differs is a -Winvalid-pch warning.
function(brivane_reuse_pch target from)
  # The property itself: target_precompile_headers(REUSE_FROM) refuses a target that inherits
  # headers of its own from the library json.
  set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${from})
  add_dependencies(${target} ${from})
endfunction()

# Test programs, and the benchmarks and fuzz targets as the test build runs them (once each), are
# compiled without optimisation. Nearly all of their compile time is code generation for large test
# bodies, and optimising it buys nothing: the code they exercise is the libraries', which keep the
# build type's level. Sanitizers instrument them as before. Only the test build (Debug) is affected.
function(brivane_harness target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-O0>)
endfunction()

# Benchmarks and fuzz targets as the test build runs them (once each, to prove they build and run,
# and the fuzz targets' seeds under the sanitizers): linked without debug information, a third of
# a link's time; a crash still fails the test, with function names in the trace. A benchmark's own
# file is also compiled without the sanitizers' instrumentation (HARNESS_UNINSTRUMENTED), which
# costs nearly half of its compile time (template-heavy harness code at -O0); the libraries it
# calls keep their sanitizers, whose runtime is still linked, so a fault in library code is still
# caught. Fuzz targets keep theirs: their harness code checks what the readers return. As the link
# strips the debug information, their own files are compiled without it (-g0) in the first place.
function(brivane_smoke_only target)
  cmake_parse_arguments(ARG "HARNESS_UNINSTRUMENTED" "" "" ${ARGN})
  if(ARG_HARNESS_UNINSTRUMENTED AND BRIVANE_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-fno-sanitize=all>)
  endif()
  target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-g0>)
  target_link_options(${target} PRIVATE $<$<CONFIG:Debug>:LINKER:--strip-debug>)
endfunction()

# Files of a sanitized test program that drive another, sanitized process and check its answers
# compile without instrumentation: they gain nothing from it and it doubles their compile time.
function(brivane_uninstrumented_sources target)
  if(BRIVANE_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES
      COMPILE_OPTIONS "$<$<CONFIG:Debug>:-fno-sanitize=all>" SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()

# Test programs and libraries compile their files in batches, several files to one translation
# unit, so that the headers they share are read and their templates instantiated once a batch, not
# once a file. Batches follow the sorted file list and shift as files come and go, so no two files
# of a target may declare the same file-local name. The rule: a file's own helpers live in a
# namespace named after the file (`namespace pages_test` in tests/pages_test.cpp; in a library,
# `brivane::engine::cmd::guides` in cmd/guides.cpp, its public functions naming them through it),
# not in an unnamed namespace or as `static` directly in the library's shared namespace (older
# files that still do have names unique in their library); no `using namespace` at file scope;
# no macro that matters to the files after it. A collision is a compile error, though an overload
# of another file's helper may be chosen silently: hence the rule. Configure with
# -DBRIVANE_UNITY=OFF to compile each file alone (to find which file a unity error comes from),
# or -DBRIVANE_UNITY_BATCH=0 -DBRIVANE_TEST_UNITY_BATCH=0 to put each target in one batch (every
# file against every other).
# Generated assembler data (.incbin) stays out of the batches (SKIP_UNITY_BUILD_INCLUSION).
# A batch holds at most 32 files, the target's files cut into the fewest batches of even size:
# nearly all of a batch's time is code generation, and the inline and template code its files
# share (the standard containers, nlohmann's JSON, fmt, gtest, the record codecs' helpers) is
# generated once a batch, so a batch of 16 costs about a fifth less than two of 8, and one of 32
# a tenth less than two of 16 (peak memory about 2.3 GB a compile at 32); larger batches save
# more but take longer to rebuild after a one-file change. One target's size can be set with
# -DBRIVANE_UNITY_BATCH_<target>=N (e.g. _brivane_doc, _doc_tests).
option(BRIVANE_UNITY "Compile test programs' and libraries' files in batches (unity build)" ON)
set(BRIVANE_UNITY_BATCH 32 CACHE STRING "Files per unity translation unit of a library (0: the whole target)")
set(BRIVANE_TEST_UNITY_BATCH 32 CACHE STRING "Files per unity translation unit of a test program (0: the whole target)")
function(brivane_unity target)
  if(BRIVANE_UNITY)
    set(batch ${BRIVANE_UNITY_BATCH})
    if(ARGV1 STREQUAL "TEST")
      set(batch ${BRIVANE_TEST_UNITY_BATCH})
    endif()
    if(DEFINED BRIVANE_UNITY_BATCH_${target})
      set(batch ${BRIVANE_UNITY_BATCH_${target}})
    endif()
    # At most `batch` files a batch, in the fewest batches, of even size (no small last batch).
    if(batch GREATER 0)
      get_target_property(sources ${target} SOURCES)
      list(FILTER sources INCLUDE REGEX "\\.cpp$")
      list(LENGTH sources count)
      if(count GREATER 0)
        math(EXPR parts "(${count} + ${batch} - 1) / ${batch}")
        math(EXPR batch "(${count} + ${parts} - 1) / ${parts}")
      endif()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  endif()
endfunction()

# brivane_library(NAME [UNITY] [DEPS lib...] [PKGS pkg-config-module...] [LINK target...])
# Builds libs/NAME/*.cpp into the static library brivane_NAME (in unity batches with UNITY) and,
# when tests are on,
# libs/NAME/tests/*.cpp into the test program NAME_tests registered with CTest.
# The run-time name (SONAME) of the first of `libs` (pkg-config's library names, -l dropped), found
# in `dirs` or the linker's usual folders.
function(brivane_soname out libs dirs)
  list(GET libs 0 lib)
  find_library(path_${lib} NAMES ${lib} HINTS ${dirs} REQUIRED)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${path_${lib}} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
  if(failed OR NOT dump MATCHES "SONAME[ \t]+([^ \t\n]+)")
    message(FATAL_ERROR "cannot read the run-time name of ${path_${lib}}")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

function(brivane_library name)
  cmake_parse_arguments(ARG "UNITY" "" "DEPS;PKGS;OPENS;LINK" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/tests/")
  if(sources)
    add_library(brivane_${name} STATIC ${sources})
    set(scope PUBLIC)
    if(ARG_UNITY AND BRIVANE_UNITY)
      brivane_unity(brivane_${name})
      # g++ warns of a type in an unnamed namespace used by a class outside it when that class
      # is defined in an included file, a header's fault; in a batch every file is included.
      if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(brivane_${name} PRIVATE -Wno-subobject-linkage)
      endif()
    endif()
  else()
    add_library(brivane_${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  add_library(brivane::${name} ALIAS brivane_${name})
  target_include_directories(brivane_${name} ${scope} ${PROJECT_SOURCE_DIR}/libs)
  foreach(dep ${ARG_DEPS})
    target_link_libraries(brivane_${name} ${scope} brivane::${dep})
  endforeach()
  foreach(pkg ${ARG_PKGS})
    string(MAKE_C_IDENTIFIER ${pkg} pkgid)
    pkg_check_modules(PKG_${pkgid} REQUIRED IMPORTED_TARGET ${pkg})
    target_link_libraries(brivane_${name} ${scope} PkgConfig::PKG_${pkgid})
  endforeach()
  # Packages opened at their first use (json/opened.h): their headers, not their libraries,
  # and the run-time name of each library as BRIVANE_<PACKAGE>_SONAME. A test or benchmark that
  # calls such a library itself links it as PkgConfig::PKG_<package> (e.g. PKG_libtiff_4).
  foreach(pkg ${ARG_OPENS})
    string(MAKE_C_IDENTIFIER ${pkg} pkgid)
    pkg_check_modules(PKG_${pkgid} REQUIRED IMPORTED_TARGET GLOBAL ${pkg})
    target_include_directories(brivane_${name} SYSTEM ${scope} ${PKG_${pkgid}_INCLUDE_DIRS})
    target_compile_options(brivane_${name} ${scope} ${PKG_${pkgid}_CFLAGS_OTHER})
    brivane_soname(soname "${PKG_${pkgid}_LIBRARIES}" "${PKG_${pkgid}_LIBRARY_DIRS}")
    string(TOUPPER ${pkgid} upper)
    string(REGEX REPLACE "_[0-9_]+$" "" upper ${upper})
    target_compile_definitions(brivane_${name} ${scope} BRIVANE_${upper}_SONAME="${soname}")
    list(GET PKG_${pkgid}_LIBRARIES 0 own)
    set_property(GLOBAL APPEND PROPERTY BRIVANE_OPENED ${own})
  endforeach()
  target_link_libraries(brivane_${name} ${scope} nlohmann_json::nlohmann_json fmt::fmt ${ARG_LINK})
  if(sources AND NOT name STREQUAL "json")
    brivane_reuse_pch(brivane_${name} brivane_json)
  endif()

  if(BRIVANE_TESTS)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(tests)
      add_executable(${name}_tests ${tests})
      target_link_libraries(${name}_tests PRIVATE brivane::${name} GTest::gtest GTest::gtest_main GTest::gmock)
      brivane_test_paths(${name}_tests)
      brivane_reuse_pch(${name}_tests brivane_test_pch)
      brivane_harness(${name}_tests)
      brivane_unity(${name}_tests TEST)
      add_test(NAME ${name} COMMAND ${name}_tests WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
    endif()
  endif()
endfunction()

# Batches of one-file programs the test build runs once each (benchmarks, fuzz targets): the
# files of a batch are compiled as one translation unit and linked into one executable whose
# first argument names the program (bench/batch.h, fuzz/batch.h), which saves parsing the headers
# they share and a sanitized link per program. Programs are ordered by the highest library they
# link, so that those linking little share a batch and a short link.
#
# brivane_link_level(OUT lib...): the place, in the order the libraries build (then
# quendrel_core), of the highest of `lib...` (brivane::NAME or the target's name); -1 for none.
function(brivane_link_level out)
  set(levels ${BRIVANE_LIBRARIES} quendrel_core)
  set(level -1)
  foreach(lib ${ARGN})
    string(REGEX REPLACE "^brivane::" "" lib "${lib}")
    list(FIND levels "${lib}" i)
    if(i GREATER level)
      set(level ${i})
    endif()
  endforeach()
  set(${out} ${level} PARENT_SCOPE)
endfunction()

# brivane_batches(MAKE PREFIX COUNTER MOST name...): the names, in their order, cut into the fewest
# batches of at most MOST names, of even size; each batch is made by MAKE(PREFIX_N name...), N
# counting on from the variable COUNTER, which is left at the next number.
function(brivane_batches make prefix counter most)
  set(names ${ARGN})
  list(LENGTH names count)
  set(n ${${counter}})
  if(count GREATER 0)
    math(EXPR parts "(${count} + ${most} - 1) / ${most}")
    math(EXPR size "(${count} + ${parts} - 1) / ${parts}")
    set(i 0)
    while(i LESS count)
      list(SUBLIST names ${i} ${size} batch)
      cmake_language(CALL ${make} ${prefix}_${n} ${batch})
      math(EXPR n "${n} + 1")
      math(EXPR i "${i} + ${size}")
    endwhile()
  endif()
  set(${counter} ${n} PARENT_SCOPE)
endfunction()

# brivane_batch_executable(TARGET DIR HEADER WHAT TEXT [source...]): the executable of a batch,
# from its generated source DIR/TARGET.cpp: a comment naming WHAT, the include of HEADER (by a
# path relative to DIR, the same text in every clone, for ccache), then TEXT. The source is
# written at generation (generator expressions evaluated) and only when it changes.
function(brivane_batch_executable target dir header what text)
  file(RELATIVE_PATH header ${dir} ${header})
  set(source ${dir}/${target}.cpp)
  file(GENERATE OUTPUT ${source} CONTENT "// ${what} in one program.\n#include \"${header}\"\n${text}")
  set_source_files_properties(${source} PROPERTIES GENERATED ON)
  add_executable(${target} ${source} ${ARGN})
  # In one translation unit every file is an included one, so g++ warns of the files' own types
  # in unnamed namespaces inside the types they define (as in the libraries' batches).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()
