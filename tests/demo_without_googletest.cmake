# Configures a fresh build folder with GoogleTest hidden, as on a machine that
# has only CMake and a C++ compiler, and builds and runs the demo there.
#
#   cmake -DSOURCE_DIR=<sources> -DBUILD_DIR=<new folder> -DGENERATOR=<generator>
#         -DCXX_COMPILER=<compiler> -P demo_without_googletest.cmake
#
# Fails unless configuring says once that GoogleTest is missing, registers no
# test that would need it, and the demo writes its table.
cmake_minimum_required(VERSION 3.25)

foreach(variable SOURCE_DIR BUILD_DIR GENERATOR CXX_COMPILER)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "demo_without_googletest: ${variable} must be given")
  endif()
endforeach()

file(REMOVE_RECURSE "${BUILD_DIR}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BUILD_DIR} -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DPVX_WERROR=ON
  OUTPUT_VARIABLE configure_output
  ERROR_VARIABLE configure_output
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring without GoogleTest failed:\n${configure_output}")
endif()
string(REGEX MATCHALL "GoogleTest was not found" notices "${configure_output}")
list(LENGTH notices notice_count)
string(FIND "${configure_output}" "apt-get install libgtest-dev" package_at)
if(NOT notice_count EQUAL 1 OR package_at EQUAL -1)
  message(FATAL_ERROR "configuring should say once that GoogleTest is missing and which "
    "package to install; it said it ${notice_count} times:\n${configure_output}")
endif()

execute_process(
  COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target demo --parallel 4
  OUTPUT_VARIABLE build_output
  ERROR_VARIABLE build_output
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "building the demo without GoogleTest failed:\n${build_output}")
endif()
string(FIND "${build_output}" "Conversion Complete." complete_at)
set(table_size 0)
if(EXISTS "${BUILD_DIR}/demo/contacts.dbf")
  file(SIZE "${BUILD_DIR}/demo/contacts.dbf" table_size)
endif()
if(complete_at EQUAL -1 OR table_size LESS_EQUAL 385)
  message(FATAL_ERROR "the demo wrote no table (${table_size} bytes):\n${build_output}")
endif()

# A test written with GoogleTest would be listed, and fail, as never built.
execute_process(
  COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${BUILD_DIR} -N
  OUTPUT_VARIABLE test_list
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR test_list MATCHES "NOT_BUILT")
  message(FATAL_ERROR "the tests listed without GoogleTest:\n${test_list}")
endif()

file(REMOVE_RECURSE "${BUILD_DIR}")
message(STATUS "without GoogleTest: configured with one notice, the demo wrote ${table_size} bytes")
