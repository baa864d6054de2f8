# Helpers shared by every folder: one static library per folder, one test program per test folder.

# Test code (the test programs, their support libraries and the loopback stand-ins) is most of the
# tree's compile time, and at -O2 with full debug information most of that is spent optimising it.
# It compiles at -O1 with line tables: what it tests is in the libraries, which keep the build
# type's level, and a failing test still names its file and line. The sanitizer build keeps one
# level throughout. Folders of test code call add_compile_options(${COR_TEST_CODE_OPTIONS}).
set(COR_TEST_CODE_OPTIONS "")
if(NOT SANITIZE)
    set(COR_TEST_CODE_OPTIONS "$<$<CONFIG:RelWithDebInfo>:-O1>" "$<$<CONFIG:RelWithDebInfo>:-g1>")
endif()

# At that level reading the standard library and GoogleTest headers is a third of a test file's
# compile time, so the test programs share one precompiled header, made by the test support
# library (the flags that decide whether a precompiled header may be used are the same for all of
# them). The libraries gain nothing from one at -O2 and do without. The sanitizer build and
# -DCOR_PCH=OFF compile every file on its own includes.
option(COR_PCH "Precompile the headers the test programs share" ON)
set(cor_test_pch_headers
    <algorithm> <atomic> <chrono> <cstdint> <cstring> <filesystem> <functional> <map> <memory>
    <mutex> <optional> <set> <string> <thread> <vector> <gtest/gtest.h>)

# cor_use_test_pch(<target>): the test support library makes the precompiled header, every test
# program reuses it.
function(cor_use_test_pch target)
    if(NOT COR_PCH OR SANITIZE OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        return()
    endif()
    if(target STREQUAL "cor_test_support")
        target_precompile_headers(${target} PRIVATE ${cor_test_pch_headers})
    else()
        target_precompile_headers(${target} REUSE_FROM cor_test_support)
    endif()
    # The compile cache can then also take such files through the preprocessor.
    target_compile_options(${target} PRIVATE -fpch-preprocess)
endfunction()

# cor_add_library(<target> SOURCES <files...> [PUBLIC_DEPS <targets...>] [PRIVATE_DEPS <targets...>] [QT])
function(cor_add_library target)
    cmake_parse_arguments(ARG "QT" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
    add_library(${target} STATIC ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    if(ARG_QT)
        set_target_properties(${target} PROPERTIES AUTOMOC ON)
    endif()
endfunction()

# cor_add_test(<target> LABEL <unit|real|gui> SOURCES <files...> DEPS <targets...> [QT] [PROPERTIES <props...>])
# Test names are discovered when ctest runs, so building never executes a test program.
function(cor_add_test target)
    cmake_parse_arguments(ARG "QT" "LABEL" "SOURCES;DEPS;PROPERTIES" ${ARGN})
    if(NOT ARG_LABEL)
        message(FATAL_ERROR "cor_add_test(${target}) needs a LABEL")
    endif()
    add_executable(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} cor_test_support GTest::gtest GTest::gmock)
    cor_use_test_pch(${target})
    if(ARG_QT)
        set_target_properties(${target} PROPERTIES AUTOMOC ON)
    endif()
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS ${ARG_LABEL} ${ARG_PROPERTIES})
endfunction()
