# One static library per source folder: every .cpp of the folder (and its subfolders) except a
# program's main.cpp, so that adding a file needs no edit here.
function(bv_add_library name dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
endfunction()

# One Qt Test executable per tst_*.cpp of the calling folder, linked with the given libraries.
function(bv_add_tests)
  cmake_parse_arguments(arg "" "" "LIBS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp")
  get_filename_component(area "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  foreach(source ${tests})
    get_filename_component(test "${source}" NAME_WE)
    set(target "${area}_${test}")
    add_executable(${target} "${source}")
    target_link_libraries(${target} PRIVATE bv_test_support ${arg_LIBS})
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
  endforeach()
endfunction()

# One benchmark or diagnostic program per bv-*.cpp of the calling folder.
function(bv_add_benchmarks)
  cmake_parse_arguments(arg "" "" "LIBS" ${ARGN})
  file(GLOB programs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/bv-*.cpp")
  foreach(source ${programs})
    get_filename_component(program "${source}" NAME_WE)
    add_executable(${program} "${source}")
    target_link_libraries(${program} PRIVATE ${arg_LIBS})
  endforeach()
endfunction()
