# Shared settings and helpers for every Morva target.
find_package(PkgConfig REQUIRED)

# Warnings are errors in developers' builds and in CI; the known compiler false positives are
# switched off where they occur (morva_no_restrict_warning). A user's or packager's optimised build
# (Release, MinSizeRel) only shows warnings, so a newer compiler's false positive cannot break it;
# CI builds Release with -DMORVA_WARNINGS_AS_ERRORS=ON to keep it clean.
if(CMAKE_BUILD_TYPE MATCHES "^(Release|MinSizeRel)$")
    set(MORVA_WARNINGS_AS_ERRORS_DEFAULT OFF)
else()
    set(MORVA_WARNINGS_AS_ERRORS_DEFAULT ON)
endif()
option(MORVA_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" ${MORVA_WARNINGS_AS_ERRORS_DEFAULT})
set(MORVA_WARNINGS -Wall -Wextra)
if(MORVA_WARNINGS_AS_ERRORS)
    list(APPEND MORVA_WARNINGS -Werror)
endif()

# GCC 12 at -O3 (a Release build) reports -Wrestrict inside libstdc++'s own std::string code inlined
# into the named sources (GCC bug 105329); the check stays on everywhere else.
function(morva_no_restrict_warning)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        set_source_files_properties(${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                                    PROPERTIES COMPILE_OPTIONS -Wno-restrict)
    endif()
endfunction()

# The sanitizers' instrumentation makes GCC's flow analysis report uninitialised reads inside
# libstdc++ (std::regex, std::function) that are not there; the sanitizers check the real ones.
if(NOT MORVA_SANITIZE STREQUAL "" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND MORVA_WARNINGS -Wno-maybe-uninitialized)
endif()
if(MORVA_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(MORVA_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
    set(MORVA_TEST_ENVIRONMENT "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/tsan.supp")
elseif(NOT MORVA_SANITIZE STREQUAL "")
    message(FATAL_ERROR "MORVA_SANITIZE must be empty, 'address' or 'thread'")
endif()

# The allowed edges between our libraries are written once, in the table of docs/architecture.md.
# Once every target exists, each link of the real graph (LINK_LIBRARIES and
# INTERFACE_LINK_LIBRARIES, however it was added) is held to its target's row: the row of its name,
# else of the folder it is made in (a benchmark, a fixture). Test programs link more than their
# library and are not held.
file(STRINGS ${PROJECT_SOURCE_DIR}/docs/architecture.md MORVA_EDGE_ROWS REGEX "^\\| `[a-z0-9_]+` \\|")
set(MORVA_OWN_TARGETS)
set(MORVA_ROW_FOLDERS)
foreach(row IN LISTS MORVA_EDGE_ROWS)
    if(row MATCHES "^\\| `([a-z0-9_]+)` \\| `([^`]+)` \\|")
        list(APPEND MORVA_OWN_TARGETS ${CMAKE_MATCH_1})
        list(APPEND MORVA_ROW_FOLDERS "${CMAKE_MATCH_2}=${CMAKE_MATCH_1}")
    endif()
endforeach()
function(morva_check_edges name)
    foreach(row IN LISTS MORVA_EDGE_ROWS)
        if(row MATCHES "^\\| `${name}` \\|[^|]*\\|(.*)\\|$")
            set(allowed "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    if(NOT DEFINED allowed)
        message(FATAL_ERROR "${name} has no row in docs/architecture.md")
    endif()
    foreach(dependency IN LISTS ARGN)
        if(dependency IN_LIST MORVA_OWN_TARGETS AND NOT dependency STREQUAL name
           AND NOT allowed MATCHES "`${dependency}`")
            message(FATAL_ERROR "${name} may not link ${dependency}: see docs/architecture.md")
        endif()
    endforeach()
endfunction()

# The row of a target's name, else of the folder it is made in (the longest that holds it), or "".
function(morva_row_of target out)
    if(target IN_LIST MORVA_OWN_TARGETS)
        set(${out} ${target} PARENT_SCOPE)
        return()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR} ${dir})
    set(found "")
    set(found_length 0)
    foreach(pair IN LISTS MORVA_ROW_FOLDERS)
        string(REPLACE "=" ";" pair "${pair}")
        list(GET pair 0 folder)
        list(GET pair 1 row)
        string(LENGTH "${folder}" length)
        if((dir STREQUAL folder OR dir MATCHES "^${folder}/") AND length GREATER found_length)
            set(found ${row})
            set(found_length ${length})
        endif()
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# The names inside one link as written: a generator expression counts under every condition it
# could meet ($<$<CONFIG:Release>:x>, $<BUILD_INTERFACE:x>, $<LINK_ONLY:x> all name x), so no
# configuration or wrapper slips a link past the table.
function(morva_names_in_link link out)
    string(REGEX REPLACE "\\$<[A-Za-z_]+:" ";" link "${link}")
    string(REGEX REPLACE "\\$<[A-Za-z_]*>?" ";" link "${link}")
    string(REGEX REPLACE "[>,]" ";" link "${link}")
    list(TRANSFORM link REPLACE "^:+" "")
    list(FILTER link EXCLUDE REGEX "^$")
    set(${out} ${link} PARENT_SCOPE)
endfunction()

# What a target links directly, as the names of what it reaches: generator expressions opened
# (morva_names_in_link), aliases resolved, and an imported target, which no row holds, looked
# through to what it links as well. The markers of links made from another folder are dropped.
function(morva_links_of target out)
    set(written)
    get_target_property(imported ${target} IMPORTED)
    if(NOT imported)
        get_target_property(direct ${target} LINK_LIBRARIES)
        if(direct)
            list(APPEND written ${direct})
        endif()
    endif()
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    if(interface)
        list(APPEND written ${interface})
    endif()
    list(FILTER written EXCLUDE REGEX "^::@")
    set(links)
    foreach(link IN LISTS written)
        morva_names_in_link("${link}" names)
        list(APPEND links ${names})
    endforeach()
    set(resolved)
    while(links)
        list(POP_FRONT links link)
        if(TARGET ${link})
            get_target_property(aliased ${link} ALIASED_TARGET)
            if(aliased)
                set(link ${aliased})
            endif()
        endif()
        if(link IN_LIST resolved OR link STREQUAL target)
            continue()
        endif()
        list(APPEND resolved ${link})
        if(TARGET ${link} AND NOT link MATCHES "${MORVA_QT_LINKS}")
            get_target_property(imported ${link} IMPORTED)
            if(imported)
                morva_links_of(${link} below)
                list(APPEND links ${below})
            endif()
        endif()
    endwhile()
    set(${out} ${resolved} PARENT_SCOPE)
endfunction()

# The rows a target's links reach: a target of ours by its row (its name's, else its folder's), so
# a library made in another row's folder under a name of its own is that row's edge.
function(morva_edges_of target out)
    morva_links_of(${target} links)
    set(edges)
    foreach(link IN LISTS links)
        if(TARGET ${link})
            get_target_property(imported ${link} IMPORTED)
            if(NOT imported)
                morva_row_of(${link} row)
                if(NOT row STREQUAL "")
                    set(link ${row})
                endif()
            endif()
        endif()
        list(APPEND edges ${link})
    endforeach()
    set(${out} ${edges} PARENT_SCOPE)
endfunction()

# morva_targets_below(dir BUILDSYSTEM_TARGETS|IMPORTED_TARGETS out): the targets made, or
# imported, in a folder and every folder below it.
function(morva_targets_below dir kind out)
    get_property(targets DIRECTORY ${dir} PROPERTY ${kind})
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        morva_targets_below(${subdir} ${kind} below)
        list(APPEND targets ${below})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The engine and the document controller never reach the user-interface toolkit, through any
# chain of links: Qt's targets, Qt through pkg-config, our user-interface layers.
set(MORVA_QT_FREE_ROWS "^(vesk_.*|morva_project)$")
set(MORVA_QT_LINKS "(^|::|/lib)[Qq]t[0-9]*($|::|[A-Z])|^(PkgConfig::pkg_[Qq]t|platform_ui$|nruikit)")
function(morva_check_qt_free target)
    set(seen ${target})
    set(queue ${target})
    while(queue)
        list(POP_FRONT queue current)
        morva_links_of(${current} links)
        foreach(link IN LISTS links)
            if(link MATCHES "${MORVA_QT_LINKS}")
                if(NOT current STREQUAL target)
                    set(link "${link} through ${current}")
                endif()
                message(FATAL_ERROR "${target} links ${link}: it never links Qt")
            endif()
            if(TARGET ${link} AND NOT link IN_LIST seen)
                list(APPEND seen ${link})
                list(APPEND queue ${link})
            endif()
        endforeach()
    endwhile()
endfunction()

# Checks the link graph, and lists each checked target's objects by row for the symbol check that
# runs after the build (scripts/check-symbol-edges.sh, the test symbol_edges): what an object
# leaves undefined and another of our libraries defines is an edge as real as a link.
function(morva_check_link_graph)
    morva_targets_below(${PROJECT_SOURCE_DIR} BUILDSYSTEM_TARGETS targets)
    set(objects "")
    foreach(target IN LISTS targets)
        get_target_property(test ${target} MORVA_TEST_PROGRAM)
        morva_row_of(${target} row)
        if(test)
            continue()
        elseif(row STREQUAL "")
            message(FATAL_ERROR "${target} is made in a folder without a row in docs/architecture.md")
        endif()
        morva_edges_of(${target} edges)
        morva_check_edges(${row} ${edges})
        if(row MATCHES "${MORVA_QT_FREE_ROWS}")
            morva_check_qt_free(${target})
        endif()
        # A program's or a loaded module's definitions serve no other target; a library's do.
        get_target_property(type ${target} TYPE)
        if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY)$")
            set(kind library)
        elseif(type MATCHES "^(MODULE_LIBRARY|EXECUTABLE)$")
            set(kind program)
        else()
            continue()
        endif()
        set(prefix "${row}\t${kind}\t")
        string(APPEND objects "${prefix}$<JOIN:$<TARGET_OBJECTS:${target}>,\n${prefix}>\n")
    endforeach()
    # Qt's own libraries, whose definitions the engine's objects may never use.
    morva_targets_below(${PROJECT_SOURCE_DIR} IMPORTED_TARGETS imported)
    set(qt_libraries "")
    foreach(target IN LISTS imported)
        # Imported below the top, a target is seen only there; Qt is found at the top.
        if(NOT TARGET ${target} OR NOT target MATCHES "${MORVA_QT_LINKS}")
            continue()
        endif()
        get_target_property(type ${target} TYPE)
        if(type MATCHES "^(STATIC|SHARED|UNKNOWN)_LIBRARY$")
            string(APPEND qt_libraries "$<TARGET_FILE:${target}>\n")
        endif()
    endforeach()
    if(MORVA_BUILD_TESTS)
        file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/objects-by-row.txt CONTENT "${objects}")
        file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/qt-libraries.txt CONTENT "${qt_libraries}")
        add_test(NAME symbol_edges COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-symbol-edges.sh
                                           ${PROJECT_BINARY_DIR}/objects-by-row.txt ${PROJECT_SOURCE_DIR}
                                           ${CMAKE_CXX_COMPILER} ${PROJECT_BINARY_DIR}/qt-libraries.txt
                                           "${MORVA_QT_FREE_ROWS}")
        set_tests_properties(symbol_edges PROPERTIES LABELS unit)
    endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL morva_check_link_graph)

# morva_library(NAME [SHARED] SOURCES ... [LINK ...] [PKG ...])
# One static library per code folder; headers are included from the repository root
# ("vesk/storage/BlockBuffer.h"). LINK names the Morva targets and system libraries it may use,
# PKG the pkg-config modules. A SHARED library (a framework the program loads) is installed to lib/,
# and the libraries of ours it links are built position-independent to go inside it.
function(morva_library name)
    cmake_parse_arguments(ARG "SHARED" "" "SOURCES;LINK;PKG" ${ARGN})
    morva_check_edges(${name})
    if(ARG_SHARED)
        add_library(${name} SHARED ${ARG_SOURCES})
        # In lib/ of the build tree as of the install, so that the program finds it through the
        # same path relative to itself in both (morva_executable).
        set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
        install(TARGETS ${name} LIBRARY DESTINATION lib)
        foreach(dependency IN LISTS ARG_LINK)
            if(TARGET ${dependency} AND dependency MATCHES "^platform_")
                set_target_properties(${dependency} PROPERTIES POSITION_INDEPENDENT_CODE ON)
            endif()
        endforeach()
    else()
        add_library(${name} STATIC ${ARG_SOURCES})
    endif()
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${name} PRIVATE ${MORVA_WARNINGS})
    target_link_libraries(${name} PUBLIC ${ARG_LINK})
    foreach(pkg IN LISTS ARG_PKG)
        string(MAKE_C_IDENTIFIER "pkg_${pkg}" var)
        pkg_check_modules(${var} REQUIRED IMPORTED_TARGET ${pkg})
        target_link_libraries(${name} PUBLIC PkgConfig::${var})
    endforeach()
endfunction()

# A program that loads one of our shared libraries may hold its own copy of a platform library that
# the shared library holds too; exporting the program's symbols makes the shared library use the
# program's copy, so there is one main queue and one user-defaults store per process.
function(morva_share_platform_with_frameworks name)
    foreach(dependency IN LISTS ARGN)
        if(TARGET ${dependency})
            get_target_property(type ${dependency} TYPE)
            if(type STREQUAL "SHARED_LIBRARY")
                set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
            endif()
        endif()
    endforeach()
endfunction()

# morva_executable(NAME SOURCES ... LINK ...): a program of ours, under the same edge table.
# It lies one folder below the build tree's top as below the install's, so it finds our shared
# libraries in ../lib relative to itself in both, with a run path that install leaves as it is:
# the one CMake rewrites at install ends in an empty entry, which searches the working folder.
function(morva_executable name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
    morva_check_edges(${name})
    add_executable(${name} ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "$ORIGIN/../lib")
    target_compile_options(${name} PRIVATE ${MORVA_WARNINGS})
    target_link_libraries(${name} PRIVATE ${ARG_LINK})
    morva_share_platform_with_frameworks(${name} ${ARG_LINK})
endfunction()

# morva_build_paths(TARGET [INTERFACE] NAME VALUE ...): paths of this build (fixtures, programs,
# snapshot folders) handed to a test or benchmark as `extern const char NAME[]` constants in a
# generated source. On a compile line as -D values they would give every clone of the project its
# own compiler-cache entries for the target's every object; here only the generated file differs.
function(morva_build_paths target)
    set(scope PRIVATE)
    if(ARGV1 STREQUAL "INTERFACE")
        set(scope INTERFACE)
        list(POP_FRONT ARGN)
    endif()
    while(ARGN)
        list(POP_FRONT ARGN name value)
        set(source ${CMAKE_CURRENT_BINARY_DIR}/build_paths/${target}/${name}.cpp)
        file(GENERATE OUTPUT ${source}
             CONTENT "extern const char ${name}[];\nconst char ${name}[] = \"${value}\";\n")
        target_sources(${target} ${scope} ${source})
    endwhile()
endfunction()

# morva_test(NAME LABEL unit|ui|audio SOURCES ... LINK ... [SERVER_TESTS <gtest filter>]
#            [WINDOW_TESTS <gtest filter>] [WINDOW_CASES <gtest filter>])
# One GoogleTest executable per library, registered with CTest test by test under names that stay
# the same from run to run (parameters by their given names, never by their bytes). Every test
# program runs through test_support's main, which shows the log of failing tests only. The tests
# that SERVER_TESTS matches need the private sound server: they are labelled `audio` and take turns
# on its one null sink. The tests that WINDOW_TESTS matches show real windows: they run together as
# one CTest test, labelled `ui`, on the X11 platform of the run's private virtual X server
# (scripts/with-virtual-display.sh), taking turns with the other window tests so that none takes
# another's focus. The tests that WINDOW_CASES matches (a table of cases) show real windows too,
# each a CTest test of its own, so that each reports alone and the run fits them between the
# others; they need the run's virtual X server and skip without one; a check runs all of them on a
# display the run did not start and requires each to skip there, leaving the display empty.
function(morva_test name)
    if(NOT MORVA_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "LABEL;SERVER_TESTS;WINDOW_TESTS;WINDOW_CASES" "SOURCES;LINK;PROPERTIES" ${ARGN})
    if(NOT ARG_LABEL)
        set(ARG_LABEL unit)
    endif()
    if(MORVA_TEST_ENVIRONMENT)
        list(APPEND ARG_PROPERTIES ENVIRONMENT ${MORVA_TEST_ENVIRONMENT})
    endif()
    # The test programs share one remembered plug-in catalogue in the build folder, so that only
    # the first of them describes every installed plug-in; the catalogue's own tests name theirs.
    list(APPEND ARG_PROPERTIES ENVIRONMENT_MODIFICATION "XDG_CACHE_HOME=set:${CMAKE_BINARY_DIR}/test-cache")
    add_executable(${name} ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES MORVA_TEST_PROGRAM ON)
    target_compile_options(${name} PRIVATE ${MORVA_WARNINGS})
    target_link_libraries(${name} PRIVATE ${ARG_LINK} test_support)
    morva_share_platform_with_frameworks(${name} ${ARG_LINK})
    if(ARG_SERVER_TESTS)
        gtest_discover_tests(${name} NO_PRETTY_TYPES NO_PRETTY_VALUES TEST_FILTER "-${ARG_SERVER_TESTS}"
                             PROPERTIES LABELS ${ARG_LABEL} ${ARG_PROPERTIES} DISCOVERY_TIMEOUT 60)
        gtest_discover_tests(${name} NO_PRETTY_TYPES NO_PRETTY_VALUES TEST_FILTER "${ARG_SERVER_TESTS}"
                             PROPERTIES LABELS audio RESOURCE_LOCK morva_sound_server ${ARG_PROPERTIES}
                             DISCOVERY_TIMEOUT 60)
    elseif(ARG_WINDOW_TESTS)
        set(window_filter "${ARG_WINDOW_TESTS}")
        if(ARG_WINDOW_CASES)
            string(APPEND window_filter ":${ARG_WINDOW_CASES}")
            gtest_discover_tests(${name} NO_PRETTY_TYPES NO_PRETTY_VALUES TEST_FILTER "${ARG_WINDOW_CASES}"
                                 PROPERTIES LABELS ui RESOURCE_LOCK morva_virtual_display ${ARG_PROPERTIES}
                                 DISCOVERY_TIMEOUT 60)
        endif()
        gtest_discover_tests(${name} NO_PRETTY_TYPES NO_PRETTY_VALUES TEST_FILTER "-${window_filter}"
                             PROPERTIES LABELS ${ARG_LABEL} ${ARG_PROPERTIES} DISCOVERY_TIMEOUT 60)
        add_test(NAME ${name}.windows
                 COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-virtual-display.sh
                         $<TARGET_FILE:${name}> --gtest_filter=${ARG_WINDOW_TESTS})
        set_tests_properties(${name}.windows PROPERTIES LABELS ui RESOURCE_LOCK morva_virtual_display
                             ENVIRONMENT "QT_QPA_PLATFORM=xcb;${MORVA_TEST_ENVIRONMENT}"
                             ENVIRONMENT_MODIFICATION "XDG_CACHE_HOME=set:${CMAKE_BINARY_DIR}/test-cache")
        # The same tests, pointed at a display the run did not start, skip and leave it alone.
        add_test(NAME ${name}.foreign_display
                 COMMAND sh ${PROJECT_SOURCE_DIR}/morva/tests/foreign-display-check.sh $<TARGET_FILE:${name}>
                         ${PROJECT_SOURCE_DIR}/scripts/with-virtual-display.sh ${window_filter})
        set_tests_properties(${name}.foreign_display PROPERTIES LABELS ui
                             ENVIRONMENT "${MORVA_TEST_ENVIRONMENT}"
                             ENVIRONMENT_MODIFICATION "XDG_CACHE_HOME=set:${CMAKE_BINARY_DIR}/test-cache")
    else()
        gtest_discover_tests(${name} NO_PRETTY_TYPES NO_PRETTY_VALUES
                             PROPERTIES LABELS ${ARG_LABEL} ${ARG_PROPERTIES} DISCOVERY_TIMEOUT 60)
    endif()
endfunction()

include(GoogleTest)

# morva_bench(NAME [PROGRAM] SOURCES ... LINK ...): a Google Benchmark program, or with PROGRAM a
# plain program that a benchmark runs (measured itself, so it loads no benchmark library). Every
# program under bench/ is held to the one row `bench` of the edge table.
function(morva_bench name)
    cmake_parse_arguments(ARG "PROGRAM" "" "SOURCES;LINK" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE ${MORVA_WARNINGS})
    # The benchmarks' shared helpers are named from the top, as bench/<name>.h.
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${ARG_LINK})
    if(NOT ARG_PROGRAM)
        target_link_libraries(${name} PRIVATE benchmark::benchmark benchmark::benchmark_main)
    endif()
endfunction()
