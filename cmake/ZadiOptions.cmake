# Compiler warnings, warnings-as-errors and sanitizers for every target of the project.
option(ZADI_WERROR "Treat compiler warnings as errors" OFF)
option(ZADI_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(ZADI_TSAN "Build with ThreadSanitizer (make tsan-test)" OFF)
if(ZADI_SANITIZE AND ZADI_TSAN)
    message(FATAL_ERROR "ZADI_SANITIZE and ZADI_TSAN exclude each other")
endif()

add_library(zadi_options INTERFACE)
target_compile_features(zadi_options INTERFACE cxx_std_20)
target_compile_options(zadi_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow=local
    -Wnon-virtual-dtor -Wold-style-cast)
if(ZADI_WERROR)
    target_compile_options(zadi_options INTERFACE -Werror)
endif()
if(ZADI_SANITIZE)
    target_compile_options(zadi_options INTERFACE -fsanitize=address,undefined
        -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(zadi_options INTERFACE -fsanitize=address,undefined)
endif()
if(ZADI_TSAN)
    target_compile_options(zadi_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(zadi_options INTERFACE -fsanitize=thread)
endif()

# zadi_add_unit_test(NAME SOURCES... LIBS... [LABEL label]) builds one GoogleTest program and
# registers each of its cases with CTest. A case of a table is named by the table's own name
# generator: CTest would otherwise append the case's printed value, raw bytes for a struct.
include(GoogleTest)
function(zadi_add_unit_test name)
    cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS" ${ARGN})
    if(NOT T_LABEL)
        set(T_LABEL unit)
    endif()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main zadi_test_printing
        zadi_options)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS ${T_LABEL}
        DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
endfunction()
