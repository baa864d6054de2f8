# Run by ctest before it runs anything (a test folder's TEST_INCLUDE_FILES): defines one test per
# gtest suite of a test program. Each test process costs about a tenth of a second of processor
# time to load its shared libraries, so a test per suite instead of a test per case saves minutes of
# a run on two cores; a suite's cases share their process, as they do when the program runs alone.
# Set by the including file: cor_program, cor_program_name, cor_working_dir, cor_suite_list,
# cor_properties, and cor_case_suites: the suites whose cases need a process each (a case that
# checks what a process does once, such as a first registration or a final shutdown).
if(NOT EXISTS "${cor_program}")
    add_test("${cor_program_name}_NOT_BUILT" "${cor_program_name}_NOT_BUILT")
    return()
endif()

# The suites are listed again only when the program is newer than the list, or the suites run case
# by case have changed.
# The variables of the program before this one are still set (ctest includes every file into one
# scope).
set(cor_suites "")
set(cor_case_counts "")
set(cor_cases "")
set(cor_listed_case_suites "")
set(cor_list_format "")
if(EXISTS "${cor_suite_list}")
    include("${cor_suite_list}")
endif()
if(NOT EXISTS "${cor_suite_list}" OR "${cor_program}" IS_NEWER_THAN "${cor_suite_list}"
   OR NOT cor_listed_case_suites STREQUAL cor_case_suites OR NOT cor_list_format STREQUAL "3")
    execute_process(COMMAND "${cor_program}" --gtest_list_tests
        WORKING_DIRECTORY "${cor_working_dir}"
        TIMEOUT 60
        OUTPUT_VARIABLE listing
        ERROR_VARIABLE listing_errors
        RESULT_VARIABLE listing_result)
    if(NOT listing_result EQUAL 0)
        add_test("${cor_program_name}_NOT_LISTED" "${cor_program}" --gtest_list_tests)
        message(WARNING "${cor_program_name} could not list its tests (${listing_result}):\n${listing}${listing_errors}")
        return()
    endif()
    set(suites "")
    set(counts "")
    set(cases "")
    set(suite "")
    set(case_suite_at -1)
    set(count 0)
    string(REPLACE "\n" ";" lines "${listing}")
    foreach(line IN LISTS lines)
        # "Suite." or "Prefix/Suite/0.  # TypeParam = int" starts a suite; its cases are indented.
        if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
            if(suite AND case_suite_at EQUAL -1)
                list(APPEND counts ${count})
            endif()
            set(count 0)
            set(suite "${CMAKE_MATCH_1}")
            if(suite MATCHES "(^|/)DISABLED_")
                set(suite "")
            else()
                list(FIND cor_case_suites "${suite}" case_suite_at)
                if(case_suite_at EQUAL -1)
                    list(APPEND suites "${suite}")
                endif()
            endif()
        elseif(suite AND line MATCHES "^  ([^ #]+)")
            set(case "${CMAKE_MATCH_1}")
            if(case MATCHES "^DISABLED_")
                continue()
            endif()
            math(EXPR count "${count} + 1")
            if(case_suite_at GREATER -1)
                list(APPEND cases "${suite}.${case}")
            endif()
        endif()
    endforeach()
    if(suite AND case_suite_at EQUAL -1)
        list(APPEND counts ${count})
    endif()
    file(WRITE "${cor_suite_list}" "set(cor_suites [==[${suites}]==])\nset(cor_case_counts [==[${counts}]==])\n"
        "set(cor_cases [==[${cases}]==])\nset(cor_listed_case_suites [==[${cor_case_suites}]==])\n"
        "set(cor_list_format 3)\n")
    include("${cor_suite_list}")
endif()

# A TIMEOUT given for the program bounds each case; a suite's test gets it once for each of its cases.
set(timeout "")
list(FIND cor_properties TIMEOUT timeout_at)
if(NOT timeout_at EQUAL -1)
    math(EXPR timeout_at "${timeout_at} + 1")
    list(GET cor_properties ${timeout_at} timeout)
endif()

set(${cor_program_name}_TESTS "")
set(suite_index 0)
foreach(selection IN LISTS cor_suites cor_cases)
    # A suite runs as "Suite.*"; a case of a suite that needs a process per case runs alone.
    set(properties ${cor_properties})
    if(selection MATCHES "\\.")
        set(filter "${selection}")
    else()
        set(filter "${selection}.*")
        if(timeout)
            list(GET cor_case_counts ${suite_index} count)
            math(EXPR suite_timeout "${timeout} * ${count}")
            list(APPEND properties TIMEOUT ${suite_timeout})
        endif()
        math(EXPR suite_index "${suite_index} + 1")
    endif()
    # Two programs may hold a suite of one name; the later one is named after its program too, so
    # that each test keeps its own labels and fixtures.
    set(name "${selection}")
    get_property(taken GLOBAL PROPERTY cor_suite_test_names)
    list(FIND taken "${name}" taken_at)
    if(NOT taken_at EQUAL -1)
        set(name "${cor_program_name}:${selection}")
    endif()
    set_property(GLOBAL APPEND PROPERTY cor_suite_test_names "${name}")
    add_test("${name}" "${cor_program}" "--gtest_filter=${filter}")
    set_tests_properties("${name}" PROPERTIES WORKING_DIRECTORY "${cor_working_dir}" SKIP_RETURN_CODE 77
        ${properties})
    list(APPEND ${cor_program_name}_TESTS "${name}")
endforeach()
