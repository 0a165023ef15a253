# Shared build helpers: warnings, sanitizers, sub-folder discovery and test registration.

macro(kvt_apply_warnings_and_sanitizers)
  add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Werror)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast> $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>)
  # clang's -Wconversion also takes in sign changes, which gcc's leaves out for C++: keep both at gcc's set.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-Wno-sign-conversion)
  endif()
  if(KVT_BUILD_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      message(FATAL_ERROR "KVT_BUILD_FUZZ needs clang (CC=clang CXX=clang++), not ${CMAKE_CXX_COMPILER_ID}")
    endif()
    if(NOT KVT_SANITIZE STREQUAL "")
      message(FATAL_ERROR "KVT_BUILD_FUZZ brings its own sanitizers: leave KVT_SANITIZE empty")
    endif()
    # Coverage for the fuzzer in every library; the fuzzer's own main is linked into the targets only.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
  elseif(KVT_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
  elseif(KVT_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
  elseif(NOT KVT_SANITIZE STREQUAL "")
    message(FATAL_ERROR "KVT_SANITIZE must be empty, address or thread, not '${KVT_SANITIZE}'")
  endif()
endmacro()

# kvt_add_subdirs([EXCEPT name ...])
# Adds every direct sub-folder of the current source folder that has a CMakeLists.txt, in name order,
# leaving out the folders named after EXCEPT (added on their own, first).
function(kvt_add_subdirs)
  cmake_parse_arguments(S "" "" "EXCEPT" ${ARGN})
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(child IN_LIST S_EXCEPT)
      continue()
    endif()
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# kvt_add_test(NAME n SOURCES a.cpp ... LIBS lib ... [THREADED] [LABELS l ...])
# Registers one GoogleTest executable with ctest, linked with the shared test support (tests/support)
# once it exists. THREADED tests also run in the ThreadSanitizer build; in that build only THREADED
# tests are registered.
function(kvt_add_test)
  cmake_parse_arguments(T "THREADED" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  if(KVT_SANITIZE STREQUAL "thread" AND NOT T_THREADED)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  if(TARGET kvt_test_support)
    list(APPEND T_LIBS kvt_test_support)
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${T_NAME} PRIVATE KVT_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
  set(labels ${T_LABELS})
  if(T_THREADED)
    list(APPEND labels threaded)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${labels}" TIMEOUT 300
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tools/lsan-suppressions.txt;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1")
endfunction()

# kvt_include_root(target scope)
# Gives the target an include root of its own: a folder of the build tree that holds nothing but a
# link to the target's source folder, under the folder's path from the tree root. "core/log.h" is
# found there by the target and (scope PUBLIC or INTERFACE) by the targets that link it, while a
# target that does not depend on it, directly or through others, finds none of its headers.
function(kvt_include_root target scope)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${CMAKE_BINARY_DIR}/include_roots/${target})
  get_filename_component(parent ${root}/${rel} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${rel} SYMBOLIC)
  target_include_directories(${target} ${scope} ${root})
endfunction()

# kvt_folder_include_root()
# The same for every target of the current folder and its sub-folders (tests/, bench/, fuzz/):
# "tests/support/files.h" is found, the libraries' headers only through the libraries linked.
function(kvt_folder_include_root)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${CMAKE_BINARY_DIR}/include_roots/folder_${rel})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${rel} SYMBOLIC)
  set_property(DIRECTORY APPEND PROPERTY INCLUDE_DIRECTORIES ${root})
endfunction()

# The library layers from the bottom up; the folders of one layer (separated by commas) stand side by
# side. A library links only libraries of lower layers and includes only the libraries it depends on,
# directly or through others; tests/layering checks both.
set(KVT_LIBRARY_LAYERS platform core refdata model "links,liveries,airports" traffic app)
# The library folders in the order they are added: each after the libraries it may use.
string(REPLACE "," ";" KVT_LIBRARY_FOLDERS "${KVT_LIBRARY_LAYERS}")

# kvt_library(NAME n [PLATFORM] [COMMON file ...] [EXCLUDE file ...] DEPS target ...)
# One library per folder, built from every .cpp in the folder (not its sub-folders). Files named
# *_win32.cpp are the Windows side of the platform layer: a PLATFORM library on Windows is built from
# those alone and its COMMON files (sources of the folder both systems share), every other build
# leaves them out. Every dependency
# must be a target defined already (or a linker flag starting with "-"): a missing one stops the
# configuration, so a library can neither name a misspelt target nor one of a layer above it.
function(kvt_library)
  cmake_parse_arguments(L "PLATFORM" "NAME" "COMMON;EXCLUDE;DEPS" ${ARGN})
  foreach(dep ${L_DEPS})
    if(NOT TARGET ${dep} AND NOT dep MATCHES "^-")
      message(FATAL_ERROR "${L_NAME}: dependency '${dep}' is not a target defined before this library")
    endif()
  endforeach()
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(WIN32 AND L_PLATFORM)
    list(FILTER srcs INCLUDE REGEX "_win32\\.cpp$")
    foreach(common ${L_COMMON})
      list(APPEND srcs ${CMAKE_CURRENT_SOURCE_DIR}/${common})
    endforeach()
  else()
    list(FILTER srcs EXCLUDE REGEX "_win32\\.cpp$")
  endif()
  foreach(ex ${L_EXCLUDE})
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  list(SORT srcs)
  if(srcs)
    add_library(${L_NAME} STATIC ${srcs})
    set(scope PUBLIC)
  else()
    add_library(${L_NAME} INTERFACE)
    set(scope INTERFACE)
  endif()
  kvt_include_root(${L_NAME} ${scope})
  # For the layering check: the library's top folder ("platform" for platform/net).
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*$" "" top "${rel}")
  set_target_properties(${L_NAME} PROPERTIES KVT_FOLDER "${top}")
  set_property(GLOBAL APPEND PROPERTY KVT_LIBRARY_TARGETS ${L_NAME})
  if(L_DEPS)
    target_link_libraries(${L_NAME} ${scope} ${L_DEPS})
  endif()
endfunction()
