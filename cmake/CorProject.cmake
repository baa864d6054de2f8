# Helpers shared by every folder: one static library per folder, one test program per test folder.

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
