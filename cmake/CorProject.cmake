# Helpers shared by every folder: one static library per folder, one test program per test folder.

# Test code (the test programs, their support libraries and the loopback stand-ins) is most of the
# tree's compile time, and at -O2 with full debug information most of that went on optimising it.
# It compiles at -O1 with line tables: what it tests is in the libraries, which keep the build
# type's level, and a failing test still names its file and line. The sanitizer build keeps one
# level throughout. (A precompiled header shared by the test programs was measured too: through
# the compile cache it cost about what it saved, so there is none.)
# Folders of test code call add_compile_options(${COR_TEST_CODE_OPTIONS}).
set(COR_TEST_CODE_OPTIONS "")
if(NOT SANITIZE)
    set(COR_TEST_CODE_OPTIONS "$<$<CONFIG:RelWithDebInfo>:-O1>" "$<$<CONFIG:RelWithDebInfo>:-g1>")
endif()

# Each test program links the static libraries it tests with their full debug information: GNU ld
# took up to 10 s a program and 200 s for the tree, lld a fraction of that (scripts/setup installs
# lld-14 and lld, whose ld.lld GCC's -fuse-ld=lld runs).
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld COR_LINKER_LLD)
if(COR_LINKER_LLD)
    add_link_options(-fuse-ld=lld)
endif()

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
    if(ARG_QT)
        set_target_properties(${target} PROPERTIES AUTOMOC ON)
    endif()
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS ${ARG_LABEL} ${ARG_PROPERTIES})
endfunction()
