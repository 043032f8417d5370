find_package(GTest REQUIRED)
include(GoogleTest)

# add_test_suite(NAME sources... LIBS libs...): one GoogleTest binary per
# subsystem, its cases registered with CTest under "<NAME>.".
function(add_test_suite name)
  cmake_parse_arguments(SUITE "" "" "LIBS" ${ARGN})
  add_executable(${name} ${SUITE_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${SUITE_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_TIMEOUT 60)
endfunction()

# fuzz_count_project_code(TARGET): libFuzzer counts no branch of the
# standard and system libraries in TARGET, a harness or its instrumented copy
# of the code under test (cmake/fuzz_coverage_ignorelist.txt says why). The
# list's digest goes on the command line too: neither the compiler's
# dependencies nor the compiler cache see the list itself.
set(FUZZ_COVERAGE_IGNORELIST ${PROJECT_SOURCE_DIR}/cmake/fuzz_coverage_ignorelist.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${FUZZ_COVERAGE_IGNORELIST})
file(SHA1 ${FUZZ_COVERAGE_IGNORELIST} FUZZ_COVERAGE_IGNORELIST_SHA1)
function(fuzz_count_project_code target)
  target_compile_options(${target} PRIVATE -fsanitize-coverage-ignorelist=${FUZZ_COVERAGE_IGNORELIST}
                                           -DFUZZ_COVERAGE_IGNORELIST_SHA1=${FUZZ_COVERAGE_IGNORELIST_SHA1})
endfunction()

# add_fuzz_target(NAME sources... LIBS libs... RUNS n): a libFuzzer harness;
# a short run of it is part of the test suite. Its binary's path goes to
# build/fuzz/targets/NAME, where scripts/fuzz.sh finds it; its seed corpus is
# tests/fuzz_corpus/NAME/.
function(add_fuzz_target name)
  cmake_parse_arguments(FUZZ "" "RUNS" "LIBS" ${ARGN})
  add_executable(${name} ${FUZZ_UNPARSED_ARGUMENTS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${FUZZ_LIBS})
  if(NOT FUZZ_RUNS)
    set(FUZZ_RUNS 20000)
  endif()
  add_test(NAME fuzz.${name} COMMAND ${name} -runs=${FUZZ_RUNS} -seed=1 -max_len=512)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz/targets/${name} CONTENT "$<TARGET_FILE:${name}>")
endfunction()
