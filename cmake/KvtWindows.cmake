# The Windows build's libraries and settings, included by the top-level CMakeLists.txt when the
# toolchain is cmake/mingw-w64.cmake. Every library is static and the C and C++ run-times are linked
# in, so that kestrove.exe needs no DLL beyond the system's own (and the simulator's SimConnect.dll,
# which it loads at run time).
if(NOT KVT_WINDOWS_DEPS OR NOT EXISTS "${KVT_WINDOWS_DEPS}/include/pugixml.hpp")
  message(FATAL_ERROR "KVT_WINDOWS_DEPS must name the prefix made by tools/build-windows-deps.sh "
                      "(got '${KVT_WINDOWS_DEPS}')")
endif()
if(NOT KVT_SANITIZE STREQUAL "")
  message(FATAL_ERROR "the Windows build has no sanitizers")
endif()
set(KVT_BUILD_TESTS OFF CACHE BOOL "Build the unit and integration tests" FORCE)
set(KVT_BUILD_BENCH OFF CACHE BOOL "Build the benchmarks" FORCE)

# Windows 10 and later: the system calls the platform layer maps onto.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN
  # The run-time library's gmtime_r and localtime_r, which the sources use as on Linux.
  _POSIX_THREAD_SAFE_FUNCTIONS=200112L)
add_link_options(-static -static-libgcc -static-libstdc++)

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
find_package(fmt CONFIG REQUIRED)
find_package(pugixml CONFIG REQUIRED)
find_package(nlohmann_json 3.11 CONFIG REQUIRED)
find_package(ZLIB REQUIRED)
find_package(CURL CONFIG REQUIRED)
find_package(libzip CONFIG REQUIRED)

# The names the libraries are linked by on Linux (pkg-config's libzip).
add_library(PkgConfig::LIBZIP INTERFACE IMPORTED)
target_link_libraries(PkgConfig::LIBZIP INTERFACE libzip::zip)
