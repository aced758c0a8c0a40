# Helpers shared by the per-folder CMake files.

# Adds every child folder of the current one that has a CMakeLists.txt, so a
# new subsystem or test folder needs no edit elsewhere.
function(brivet_add_child_folders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# brivet_library(NAME SOURCES ... DEPS ...): a static library target brivet_NAME
# whose include root is src/. A library owns the headers beside its .cpp
# files and the other headers of its folder; where a folder holds two
# libraries, a header without a .cpp is listed in the SOURCES of its owner.
function(brivet_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(brivet_${name} STATIC ${ARG_SOURCES})
  target_include_directories(brivet_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(brivet_${name} PUBLIC ${ARG_DEPS})
  set_target_properties(brivet_${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  set_property(GLOBAL APPEND PROPERTY BRIVET_LIBRARIES brivet_${name})
endfunction()

# Writes <build>/library_map.txt, one line per library: its name, folder,
# sources and link libraries, separated by "|" (lists by ";"). The include
# check (scripts/check-library-includes) reads it.
function(brivet_write_library_map)
  get_property(libraries GLOBAL PROPERTY BRIVET_LIBRARIES)
  set(lines "")
  foreach(library IN LISTS libraries)
    get_target_property(folder ${library} SOURCE_DIR)
    string(APPEND lines "${library}|${folder}|$<TARGET_PROPERTY:${library},SOURCES>|$<TARGET_PROPERTY:${library},LINK_LIBRARIES>\n")
  endforeach()
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/library_map.txt CONTENT "${lines}")
endfunction()

# brivet_test(NAME LABEL unit|system|e2e SOURCES ... DEPS ... [ENVIRONMENT ...]
#             [RESOURCE_LOCK ...] [RUN_SERIAL]): a GoogleTest binary whose tests are
# registered with CTest under LABEL. Tests that share a RESOURCE_LOCK name
# never run at the same time (for example "x_screen" for tests that look at
# the screen's content, "sound_server" for tests that play on or record the
# default sound devices). RUN_SERIAL runs its tests with nothing beside them,
# for measurements of real-time timing that other tests' load would spoil.
function(brivet_test name)
  cmake_parse_arguments(ARG "RUN_SERIAL" "LABEL;TIMEOUT" "SOURCES;DEPS;ENVIRONMENT;RESOURCE_LOCK" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    BRIVET_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    BRIVET_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # Empty values would shift the property list's pairs: add only those set.
  set(properties LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT})
  if(ARG_RUN_SERIAL)
    list(APPEND properties RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    TEST_LIST ${name}_TESTS
    PROPERTIES ${properties})
  # List-valued properties lose their grouping on the way through the
  # discovery script (a second lock would be read as a property name), so
  # they are set by a script CTest runs after the discovered tests exist.
  if(ARG_ENVIRONMENT OR ARG_RESOURCE_LOCK)
    set(script "${CMAKE_CURRENT_BINARY_DIR}/${name}_list_properties.cmake")
    file(WRITE "${script}" "foreach(test IN LISTS ${name}_TESTS)\n")
    if(ARG_ENVIRONMENT)
      file(APPEND "${script}" "  set_tests_properties(\"\${test}\" PROPERTIES ENVIRONMENT [==[${ARG_ENVIRONMENT}]==])\n")
    endif()
    if(ARG_RESOURCE_LOCK)
      file(APPEND "${script}" "  set_tests_properties(\"\${test}\" PROPERTIES RESOURCE_LOCK [==[${ARG_RESOURCE_LOCK}]==])\n")
    endif()
    file(APPEND "${script}" "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
  endif()
endfunction()
