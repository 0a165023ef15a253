cmake_minimum_required(VERSION 3.25)
# Configures include_roots/ and builds its libraries: kvt_upper (which includes its dependency and
# the library below that) must build, kvt_upper_bad (which includes a library it does not depend on)
# must fail for want of that header.
# KVT_CMAKE_DIR, KVT_BINARY_DIR, KVT_GENERATOR, KVT_CXX_COMPILER: from the tests' configuration.
set(source ${CMAKE_CURRENT_LIST_DIR}/include_roots)
execute_process(COMMAND ${CMAKE_COMMAND} -S ${source} -B ${KVT_BINARY_DIR} -G ${KVT_GENERATOR}
                        -DCMAKE_CXX_COMPILER=${KVT_CXX_COMPILER} -DKVT_CMAKE_DIR=${KVT_CMAKE_DIR}
                RESULT_VARIABLE configured OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "include roots: the small tree does not configure:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${KVT_BINARY_DIR} --target kvt_upper
                RESULT_VARIABLE built OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "include roots: kvt_upper does not build from its dependencies' headers:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${KVT_BINARY_DIR} --target kvt_upper_bad
                RESULT_VARIABLE built OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(built EQUAL 0)
  message(FATAL_ERROR "include roots: kvt_upper_bad found the header of a library it does not depend on")
endif()
if(NOT out MATCHES "other/other\\.h")
  message(FATAL_ERROR "include roots: kvt_upper_bad failed for another reason:\n${out}")
endif()
message(STATUS "include roots: a library finds only the headers of the libraries it depends on")
