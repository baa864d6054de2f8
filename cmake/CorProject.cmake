# Helpers shared by every folder: one static library per folder, one test program or a few per
# test folder.

# Test code (the test programs, their support libraries and the loopback stand-ins) is most of the
# tree's compile time, and at -O2 with full debug information most of that went on optimising it.
# It compiles at -Og without debug information: what it tests is in the libraries, which keep the
# build type's optimisation and line tables, and a failing check names its file and line itself.
# (-Og compiles the stand-in's WebSocket session and the test batches 10-25 % faster than -O1, and
# line tables cost another tenth.) The sanitizer build keeps one level throughout. (A precompiled
# header shared by the test programs was measured too: it is over 200 MB, and loading it costs a
# file what it saves, so there is none.)
# Folders of test code call add_compile_options(${COR_TEST_CODE_OPTIONS}).
set(COR_TEST_CODE_OPTIONS "")
if(NOT SANITIZE)
    set(COR_TEST_CODE_OPTIONS "$<$<CONFIG:RelWithDebInfo>:-Og>" "$<$<CONFIG:RelWithDebInfo>:-g0>")
endif()

# Each test program links the static libraries it tests with their debug information: GNU ld
# took up to 10 s a program and 200 s for the tree, lld a fraction of that (scripts/setup installs
# lld-14 and lld, whose ld.lld GCC's -fuse-ld=lld runs).
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld COR_LINKER_LLD)
if(COR_LINKER_LLD)
    # One thread a link: the build runs links beside each other and beside compiles, and lld's own
    # threads cost a third more processor time for the same link without making the build shorter.
    add_link_options(-fuse-ld=lld -Wl,--threads=1)
endif()

# The test programs compile as unity builds: most of a test file's compile time goes on the gtest,
# Qt and Boost headers it includes, and the files of one program share that in batches. A batch
# includes each file by its path below the source root, the name it would have compiled under on
# its own, so that __FILE__ and the compile cache's key stay the same in a clone in another folder
# (CMake's own unity files include absolute paths). Names in anonymous namespaces must then differ
# between the files of one program; -DCOR_UNITY_TESTS=OFF compiles every file on its own, which a
# new test file should pass too. A program of one file pays alone for those headers, for its link
# and for its start at each ctest run, so tests of one label and the same fixtures share a program:
# the folder's own, or one in the parent folder that lists its subfolders' files (tests/sync).
option(COR_UNITY_TESTS "Compile the files of each test program in batches" ON)
# Sixteen files a batch took a cold two-core build 6 % less processor time than eight (2008 s
# against 2134 s) and the fuzz build 9 % (546 s against 601 s); the price is a larger batch
# recompiled after a change.
set(COR_UNITY_BATCH_SIZE 16 CACHE STRING "Files of a test program or library compiled together")

# cor_unity_sources(<target> <out variable> <qt> <sources...>): the sources to compile in their
# place. Qt's moc scans the files a target lists, and the headers beside its .cpp files: in a Qt
# target (<qt> true) a file that declares a Qt class itself or includes its own moc output keeps
# compiling on its own, and each batched file's header is listed in its place.
function(cor_unity_sources target out_var qt)
    set(kept "")
    set(batchable "")
    foreach(source IN LISTS ARGN)
        get_filename_component(path "${source}" ABSOLUTE)
        file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${path}")
        file(RELATIVE_PATH local "${CMAKE_CURRENT_SOURCE_DIR}" "${path}")
        set(needs_moc FALSE)
        if(qt AND source MATCHES "\\.cpp$")
            file(STRINGS "${path}" moc_lines REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|\\.moc\"|\"moc_")
            if(moc_lines)
                set(needs_moc TRUE)
            endif()
        endif()
        # Support files of another test folder are shared by several programs: compiled on their
        # own, the cache compiles each once.
        if(NOT source MATCHES "\\.cpp$" OR relative MATCHES "^\\.\\./"
           OR (relative MATCHES "^tests/" AND local MATCHES "^\\.\\./") OR needs_moc)
            list(APPEND kept "${source}")
        else()
            list(APPEND batchable "${relative}")
            string(REGEX REPLACE "\\.cpp$" ".h" header "${path}")
            if(qt AND EXISTS "${header}")
                list(APPEND kept "${header}")
            endif()
        endif()
    endforeach()
    list(REMOVE_DUPLICATES kept)
    list(LENGTH batchable count)
    if(count LESS 2)
        set(${out_var} ${ARGN} PARENT_SCOPE)
        return()
    endif()
    set(index 0)
    set(in_batch 0)
    set(content "")
    foreach(relative IN LISTS batchable)
        string(APPEND content "#include \"${relative}\"\n")
        math(EXPR in_batch "${in_batch} + 1")
        math(EXPR count "${count} - 1")
        if(in_batch EQUAL COR_UNITY_BATCH_SIZE OR count EQUAL 0)
            # Written only when its text changes, so configuring again rebuilds nothing.
            set(batch "${CMAKE_CURRENT_BINARY_DIR}/${target}_unity/batch_${index}.cpp")
            file(CONFIGURE OUTPUT "${batch}" CONTENT "${content}" @ONLY)
            list(APPEND kept "${batch}")
            math(EXPR index "${index} + 1")
            set(in_batch 0)
            set(content "")
        endif()
    endforeach()
    set(${out_var} ${kept} PARENT_SCOPE)
endfunction()

# The libraries compile in batches too (the same batch files, the same size): in the fuzz build
# every file pays for the sanitizers' instrumented copies of the inline and template code it
# uses, once a batch instead of once a file. Names at file scope, in anonymous namespaces too,
# must then differ between the files of one library; NO_UNITY compiles a library file by file.
option(COR_UNITY_LIBRARIES "Compile the files of each library in batches" ON)

# Applies the batches to a target's own sources unless switched off for it.
macro(cor_batch_sources target enabled)
    set(sources ${ARG_SOURCES})
    if(${enabled} AND NOT ARG_NO_UNITY)
        cor_unity_sources(${target} sources "${ARG_QT}" ${ARG_SOURCES})
    endif()
endmacro()

# A fixture type in an anonymous namespace is one file's own even when that file is included into
# a batch; GCC takes the included file for a header and warns.
function(cor_batch_options target sources)
    if(NOT sources STREQUAL ARG_SOURCES)
        target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    endif()
endfunction()

# The .qrc files of a target's sources, replaced by the sources Qt's resource compiler makes of
# them (in place of AUTORCC, whose output names every resource by its absolute path and holds its
# modification time: a clone in another folder compiled it anew). They stay out of the batches:
# each defines the same names.
function(cor_resource_sources target out_var)
    set(result "")
    foreach(source IN LISTS ARGN)
        if(NOT source MATCHES "\\.qrc$")
            list(APPEND result "${source}")
            continue()
        endif()
        get_filename_component(path "${source}" ABSOLUTE)
        get_filename_component(name "${source}" NAME_WE)
        set(output "${CMAKE_CURRENT_BINARY_DIR}/${target}_rcc/qrc_${name}.cpp")
        add_custom_command(OUTPUT "${output}"
            COMMAND ${CMAKE_COMMAND} -DRCC=$<TARGET_FILE:Qt5::rcc> -DNAME=${name} -DINPUT=${path}
                -DOUTPUT=${output} -DDEPFILE=${output}.d -DROOT=${PROJECT_SOURCE_DIR}
                -P ${PROJECT_SOURCE_DIR}/cmake/CorRcc.cmake
            DEPENDS "${path}" Qt5::rcc "${PROJECT_SOURCE_DIR}/cmake/CorRcc.cmake"
            DEPFILE "${output}.d"
            COMMENT "Compiling the resources of ${source}"
            VERBATIM)
        set_source_files_properties("${output}" PROPERTIES SKIP_AUTOGEN ON)
        list(APPEND result "${output}")
    endforeach()
    set(${out_var} ${result} PARENT_SCOPE)
endfunction()

# cor_add_library(<target> SOURCES <files...> [PUBLIC_DEPS <targets...>] [PRIVATE_DEPS <targets...>] [QT]
#                 [NO_UNITY])
function(cor_add_library target)
    cmake_parse_arguments(ARG "QT;NO_UNITY" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
    cor_batch_sources(${target} COR_UNITY_LIBRARIES)
    set(batched ${sources})
    cor_resource_sources(${target} sources ${sources})
    add_library(${target} STATIC ${sources})
    cor_batch_options(${target} "${batched}")
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    if(ARG_QT)
        set_target_properties(${target} PROPERTIES AUTOMOC ON)
    endif()
endfunction()

# A support file of another test folder is listed by several test programs, each compiling it with
# its own flags (Qt modules, batch warnings, moc folders), so the cache held a copy a program and a
# cold build compiled it up to a dozen times. It compiles once instead, as an object library made
# with the usage requirements of the first program that lists it. <all> true takes every file for
# one (the SUPPORT files of a program that lists its subfolders' files).
function(cor_shared_test_sources out_var deps all)
    set(result "")
    foreach(source IN LISTS ARGN)
        get_filename_component(path "${source}" ABSOLUTE)
        file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${path}")
        file(RELATIVE_PATH local "${CMAKE_CURRENT_SOURCE_DIR}" "${path}")
        if(source MATCHES "\\.cpp$" AND relative MATCHES "^tests/" AND (all OR local MATCHES "^\\.\\./"))
            string(MAKE_C_IDENTIFIER "cor_shared_${relative}" library)
            if(NOT TARGET ${library})
                add_library(${library} OBJECT "${path}")
                target_link_libraries(${library} PRIVATE ${deps} cor_test_support GTest::gtest GTest::gmock)
            endif()
            list(APPEND result "$<TARGET_OBJECTS:${library}>")
        else()
            list(APPEND result "${source}")
        endif()
    endforeach()
    set(${out_var} ${result} PARENT_SCOPE)
endfunction()

# cor_add_test(<target> LABEL <unit|real|gui> SOURCES <files...> [SUPPORT <files...>] DEPS <targets...>
#              [QT] [NO_UNITY] [PROPERTIES <props...>] [CASE_PROCESS_SUITES <suites...>])
# Test names are discovered when ctest runs, so building never executes a test program. NO_UNITY
# compiles each file on its own, for files that do not compile together. SUPPORT names support files
# of other test folders that a program of a parent folder lists (a file in "../" is one already):
# each compiles once for all the programs that list it. Each suite runs as one test; the cases of a
# suite in CASE_PROCESS_SUITES run in a process each.
function(cor_add_test target)
    cmake_parse_arguments(ARG "QT;NO_UNITY" "LABEL" "SOURCES;SUPPORT;DEPS;PROPERTIES;CASE_PROCESS_SUITES" ${ARGN})
    if(NOT ARG_LABEL)
        message(FATAL_ERROR "cor_add_test(${target}) needs a LABEL")
    endif()
    cor_batch_sources(${target} COR_UNITY_TESTS)
    set(batched ${sources})
    cor_resource_sources(${target} sources ${sources})
    cor_shared_test_sources(sources "${ARG_DEPS}" FALSE ${sources})
    cor_shared_test_sources(support "${ARG_DEPS}" TRUE ${ARG_SUPPORT})
    add_executable(${target} ${sources} ${support})
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} cor_test_support GTest::gtest GTest::gmock)
    cor_batch_options(${target} "${batched}")
    if(ARG_QT)
        set_target_properties(${target} PROPERTIES AUTOMOC ON)
    endif()
    set(sanitizer_properties "")
    # The longest history: a queued call's arguments are told from a race by the poster's stack,
    # which the report finds only while the posting thread's history still holds it.
    if(SANITIZE MATCHES "thread")
        set(sanitizer_properties ENVIRONMENT "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/tsan.supp:history_size=7")
    elseif(SANITIZE MATCHES "address")
        # Every program reads the leak suppressions; the fixtures whose programs load libraries a
        # rule names deep in a stack have them unwind in full.
        set(sanitizer_properties ENVIRONMENT
            "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp")
    endif()
    cor_add_suite_tests(${target} "${ARG_CASE_PROCESS_SUITES}" LABELS ${ARG_LABEL} ${sanitizer_properties}
        ${ARG_PROPERTIES})
endfunction()

# cor_program_relative_paths(<target> <NAME> <path> [<NAME> <path>...]): defines each NAME as the
# path relative to the target's folder (a library's: its folder's programs), which
# CorTest::FromProgramFolder (tests/support/TempDir.h) resolves against the running program's own.
# An absolute path would put the clone's folder into the compile command, and a clone in another
# folder would miss the compile cache for the file and its whole batch; with the build folder in
# the clone the relative text is the same in every clone.
function(cor_program_relative_paths target)
    get_target_property(type ${target} TYPE)
    set(base "${CMAKE_CURRENT_BINARY_DIR}")
    if(type STREQUAL "EXECUTABLE")
        set(base "$<TARGET_FILE_DIR:${target}>")
    endif()
    set(definitions "")
    while(ARGN)
        list(POP_FRONT ARGN name path)
        list(APPEND definitions "${name}=\"$<PATH:RELATIVE_PATH,${path},${base}>\"")
    endwhile()
    target_compile_definitions(${target} PRIVATE ${definitions})
endfunction()

# cor_add_suite_tests(<target> <case-process suites> <test properties...>): one ctest test per gtest
# suite of the program (or per case, for the suites named),
# defined when ctest starts (cmake/CorSuiteTests.cmake), so building never runs a test program. The
# tests keep the suites' names; a run of a single case is the program's own --gtest_filter. The
# variable <target>_TESTS names them for the scripts that add properties after it.
function(cor_add_suite_tests target case_suites)
    set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}")
    set(properties "")
    foreach(property IN LISTS ARGN)
        string(APPEND properties " [==[${property}]==]")
    endforeach()
    string(CONCAT content
        "set(cor_program [==[$<TARGET_FILE:${target}>]==])\n"
        "set(cor_program_name [==[${target}]==])\n"
        "set(cor_working_dir [==[${CMAKE_CURRENT_BINARY_DIR}]==])\n"
        "set(cor_suite_list [==[${base}_suites.cmake]==])\n"
        "set(cor_properties${properties})\n"
        "set(cor_case_suites [==[${case_suites}]==])\n"
        "include([==[${PROJECT_SOURCE_DIR}/cmake/CorSuiteTests.cmake]==])\n")
    file(GENERATE OUTPUT "${base}_suites_include.cmake" CONTENT "${content}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_suites_include.cmake")
endfunction()
