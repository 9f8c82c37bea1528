# Shared build rules. Every folder under src/ that has a CMakeLists.txt is one static library,
# every folder under tests/ one test executable; both pick up new source files by themselves,
# so adding a file never means editing a list.

function(murnavel_target_defaults target)
  target_compile_definitions(${target} PRIVATE
    QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_CAST_FROM_BYTEARRAY QT_NO_KEYWORDS
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# Sources of this folder and its subfolders, leaving out subfolders that are libraries of their own.
function(murnavel_collect_sources out dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h ${dir}/*.qrc)
  file(GLOB_RECURSE subs CONFIGURE_DEPENDS ${dir}/*/CMakeLists.txt)
  foreach(s IN LISTS subs)
    get_filename_component(sd ${s} DIRECTORY)
    list(FILTER srcs EXCLUDE REGEX "^${sd}/")
  endforeach()
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# murnavel_layer(<name> [DEPENDS <targets>...]) -> static library murnavel_<name>
function(murnavel_layer name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  # src/CMakeLists.txt adds the layers lowest first, so a library of ours that is not a target
  # yet lies above this one.
  foreach(dep IN LISTS ARG_DEPENDS)
    if(dep MATCHES "^murnavel_" AND NOT TARGET ${dep})
      message(FATAL_ERROR "murnavel_${name} links ${dep}, which is not a layer below it (MURNAVEL_LAYERS in src/CMakeLists.txt)")
    endif()
  endforeach()
  murnavel_collect_sources(srcs ${CMAKE_CURRENT_SOURCE_DIR})
  add_library(murnavel_${name} STATIC ${srcs})
  target_include_directories(murnavel_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(murnavel_${name} PUBLIC ${ARG_DEPENDS})
  murnavel_target_defaults(murnavel_${name})
endfunction()

# murnavel_test(<name> [LIBS <targets>...]) -> test executable test_<name> from this folder's
# sources, with the shared test main (QApplication on the offscreen platform, a private data
# folder and fake platform services).
function(murnavel_test name)
  cmake_parse_arguments(ARG "SERIAL" "TIMEOUT" "LIBS;ENVIRONMENT" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 60)
  endif()
  # SERIAL: the tests run alone. Tests that drive other processes through accessibility calls
  # with short time-outs must not share the machine with the rest of a parallel run.
  set(serial_property)
  if(ARG_SERIAL)
    set(serial_property RUN_SERIAL TRUE)
  endif()
  murnavel_collect_sources(srcs ${CMAKE_CURRENT_SOURCE_DIR})
  add_executable(test_${name} ${srcs})
  target_link_libraries(test_${name} PRIVATE ${ARG_LIBS} murnavel_testsupport)
  murnavel_target_defaults(test_${name})
  gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST TEST_PREFIX "${name}."
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${ARG_ENVIRONMENT}" TIMEOUT ${ARG_TIMEOUT} ${serial_property})
endfunction()

# murnavel_benchmark(<name> [LIBS <targets>...]) -> Google Benchmark executable bench_<name>
# from this folder's sources; benchmarks run by hand, not in the test suite.
function(murnavel_benchmark name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  murnavel_collect_sources(srcs ${CMAKE_CURRENT_SOURCE_DIR})
  add_executable(bench_${name} ${srcs})
  target_link_libraries(bench_${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  murnavel_target_defaults(bench_${name})
endfunction()

# Adds every direct subfolder that has a CMakeLists.txt.
macro(murnavel_add_subfolders)
  file(GLOB _children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(_child IN LISTS _children)
    if(IS_DIRECTORY ${_child} AND EXISTS ${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endmacro()
