# One static library per source folder, from its files listed relative to that folder.
function(bv_add_library name dir)
  list(TRANSFORM ARGN PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/" OUTPUT_VARIABLE sources)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
endfunction()

# Qt Test's line for a suite that skipped in initTestCase and so ran none of its tests: CTest counts it
# skipped, not passed.
set(BV_SUITE_SKIPPED "SKIP   : [^ ]*::initTestCase[(][)]")

# One Qt Test executable per test of the calling folder (tst_X from tst_X.cpp), linked with the given
# libraries and named after the folder: <area>_tst_X.
function(bv_add_tests)
  cmake_parse_arguments(arg "" "" "LIBS;TESTS" ${ARGN})
  get_filename_component(area "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  foreach(test ${arg_TESTS})
    set(target "${area}_${test}")
    add_executable(${target} "${test}.cpp")
    target_link_libraries(${target} PRIVATE bv_test_support ${arg_LIBS})
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300
                         SKIP_REGULAR_EXPRESSION "${BV_SUITE_SKIPPED}")
  endforeach()
endfunction()

# One benchmark or diagnostic program per name (bv-X from bv-X.cpp) of the calling folder.
function(bv_add_benchmarks)
  cmake_parse_arguments(arg "" "" "LIBS;PROGRAMS" ${ARGN})
  foreach(program ${arg_PROGRAMS})
    add_executable(${program} "${program}.cpp")
    target_link_libraries(${program} PRIVATE ${arg_LIBS})
  endforeach()
endfunction()
