#pragma once
// Shared pieces of the fuzz targets: a scratch folder of this fuzzing process (program and data
// folders of the readers that read fixed file names) and writing one input into a file there.
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace kvt::fuzz {

// The scratch folder, made on first use and removed when the fuzzer exits normally; one per process,
// so parallel fuzzing jobs never share it.
inline const std::filesystem::path& gf_scratchFolder() {
  static const std::filesystem::path folder = [] {
    // A memory file system where there is one: the readers' saves flush to disk, which would slow
    // the fuzzer down to the disk's pace.
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    std::filesystem::path path = base / ("kvt-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    return path;
  }();
  static const bool removedAtExit = [] {
    return std::atexit([] {
             std::error_code ec;
             std::filesystem::remove_all(folder, ec);
           }) == 0;
  }();
  (void)removedAtExit;
  return folder;
}

// The input as a text (bytes unchanged).
inline std::string_view gf_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Replaces the file's content with the input; makes the folders it needs.
inline void gf_writeInput(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace kvt::fuzz
