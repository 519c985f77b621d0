# Read by CTest each time it runs: one entry per test case of the
# end-to-end binary, as the binary itself lists them, so that a new test
# can never be left out. Each case runs under its own private Xvfb.
# The cases of the suite InMemoryCgroup run inside a memory cgroup of
# 3 GiB (E2E_CGROUP makes it), as a container or a CI runner would hold the
# program.
# Set by the including file: E2E_EXE, E2E_XVFB, E2E_CGROUP, E2E_DIR,
# E2E_ENVIRONMENT.
execute_process(COMMAND "${E2E_EXE}" --gtest_list_tests
  OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_QUIET)
if(NOT status EQUAL 0)
  # A binary that cannot list its tests is an entry that fails, not none.
  add_test(e2e_listing "${E2E_EXE}" --gtest_list_tests)
  return()
endif()

string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ]+)\\.( .*)?$") # "Suite." or "Prefix/Suite."
    set(suite "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  ([^ ]+)") # "  Case", "  Case/param  # GetParam() = ..."
    set(name "${suite}.${CMAKE_MATCH_1}")
    if(suite STREQUAL "InMemoryCgroup")
      add_test("e2e:${name}" "${E2E_XVFB}" "${E2E_CGROUP}" 3221225472 "${E2E_EXE}"
        "--gtest_filter=${name}")
    else()
      add_test("e2e:${name}" "${E2E_XVFB}" "${E2E_EXE}" "--gtest_filter=${name}")
    endif()
    set_tests_properties("e2e:${name}" PROPERTIES WORKING_DIRECTORY "${E2E_DIR}")
    if(E2E_ENVIRONMENT)
      set_tests_properties("e2e:${name}" PROPERTIES ENVIRONMENT "${E2E_ENVIRONMENT}")
    endif()
    if(suite STREQUAL "Memcheck") # minutes under valgrind: `make memcheck` runs it
      set_tests_properties("e2e:${name}" PROPERTIES LABELS memcheck)
    endif()
    if(name MATCHES "(^|[./])DISABLED_")
      set_tests_properties("e2e:${name}" PROPERTIES DISABLED TRUE)
    endif()
  endif()
endforeach()
