# Helpers shared by every folder's CMakeLists.txt.

# jx_library(<name> [DEPS <targets...>])
# One static library from the .c/.cpp files of the calling folder; its folder is on the include path
# of every user. A folder without sources yet gives an interface library, so dependants still link.
function(jx_library name)
  cmake_parse_arguments(JX "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${JX_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${JX_DEPS})
  endif()
endfunction()

# jx_tests(<library> [MAIN <source>] [DEPS <targets...>])
# Every tests/*.cpp of the calling folder becomes one GoogleTest executable, test_<library>_<file>,
# registered with CTest under the names GoogleTest gives (a parameterised case by the name its
# suite's name generator gives, never by a dump of its parameter). Each test runs under the C.UTF-8 locale and after the test media exist.
# MAIN replaces GoogleTest's own main (the desktop tests start a toolkit application first).
function(jx_tests lib)
  cmake_parse_arguments(JX "" "MAIN" "DEPS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(JX_MAIN)
    set(jx_main ${JX_MAIN})
  else()
    set(jx_main GTest::gtest_main)
  endif()
  foreach(src ${tests})
    get_filename_component(base ${src} NAME_WE)
    set(exe test_${lib}_${base})
    add_executable(${exe} ${src} ${PROJECT_SOURCE_DIR}/testsupport/jxlocale.cpp)
    target_link_libraries(${exe} PRIVATE ${lib} jxtestsupport GTest::gtest ${jx_main} ${JX_DEPS})
    gtest_discover_tests(${exe}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      NO_PRETTY_VALUES
      PROPERTIES
        ENVIRONMENT "LC_ALL=C.UTF-8;JX_TEST_MEDIA=${JX_TEST_MEDIA_DIR};JX_BIN_DIR=${JX_BIN_DIR}"
        FIXTURES_REQUIRED jx_media
        TIMEOUT 600)
  endforeach()
endfunction()
