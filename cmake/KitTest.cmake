# kit_add_test(NAME name SOURCES file... LIBS lib...)
# One GoogleTest program per call, registered with CTest as one test. On the
# Windows build CTest runs it through Wine (the toolchain's emulator).
function(kit_add_test)
    cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT 600)
endfunction()
