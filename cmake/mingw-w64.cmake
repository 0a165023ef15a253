# Cross-build for 64-bit Windows with Debian's MinGW-w64 toolchain (the POSIX thread model, which
# std::thread and std::mutex need). The Windows libraries come from tools/build-windows-deps.sh:
#   cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
#         -DKVT_WINDOWS_DEPS=build/windows-deps/prefix
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KVT_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KVT_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KVT_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KVT_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${KVT_MINGW_TRIPLET}-ar CACHE FILEPATH "archiver")
set(CMAKE_RANLIB ${KVT_MINGW_TRIPLET}-ranlib CACHE FILEPATH "archive indexer")

# Where the Windows builds of the libraries are; a relative path is taken from the source tree.
set(KVT_WINDOWS_DEPS "" CACHE PATH "Prefix of the Windows builds of the libraries")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KVT_WINDOWS_DEPS)
if(KVT_WINDOWS_DEPS AND NOT IS_ABSOLUTE "${KVT_WINDOWS_DEPS}")
  get_filename_component(KVT_WINDOWS_DEPS "${CMAKE_CURRENT_LIST_DIR}/../${KVT_WINDOWS_DEPS}" ABSOLUTE)
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${KVT_MINGW_TRIPLET} ${KVT_WINDOWS_DEPS})
set(CMAKE_PREFIX_PATH ${KVT_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
