# Read by ctest before it runs (the tests folder's TEST_INCLUDE_FILES): one ctest entry per test
# suite of the test executable, each suite in a process of its own. A process per test spent
# most of ctest's time starting and leak-checking a sanitized executable; a suite's tests are
# written to run one after another, as in any gtest run. Each process writes its results
# (XML) so that the run's summary still counts single tests. Set by the caller:
#   SUITES_EXE      the test executable
#   SUITES_RESULTS  the folder for the results, one file per suite
#   SUITES_ENV      the environment of every suite's process
#   SUITES_LIST     written here: each suite with its number of tests, one per line
execute_process(COMMAND "${SUITES_EXE}" --gtest_list_tests OUTPUT_VARIABLE listing RESULT_VARIABLE status
  ERROR_VARIABLE errors TIMEOUT 60)
if(NOT status EQUAL 0)
  # A test executable that cannot even list its tests fails the run visibly.
  add_test(ListingTheTests "${SUITES_EXE}" --gtest_list_tests)
  return()
endif()

# Listing lines: "Suite." (maybe followed by "  # TypeParam = ..."), then "  Test" per test.
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( .*)?$")
    set(suite ${CMAKE_MATCH_1})
    list(APPEND suites ${suite})
    set(count_${suite} 0)
  elseif(line MATCHES "^  [A-Za-z_]" AND DEFINED suite)
    math(EXPR count_${suite} "${count_${suite}} + 1")
  endif()
endforeach()

set(list_content "")
foreach(suite IN LISTS suites)
  string(MAKE_C_IDENTIFIER "${suite}" file)
  add_test("${suite}" "${SUITES_EXE}" "--gtest_filter=${suite}.*")
  set_tests_properties("${suite}" PROPERTIES
    ENVIRONMENT "${SUITES_ENV};GTEST_OUTPUT=xml:${SUITES_RESULTS}/${file}.xml")
  string(APPEND list_content "${file} ${count_${suite}}\n")
endforeach()
file(WRITE "${SUITES_LIST}" "${list_content}")
