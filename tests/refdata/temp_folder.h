/*
 * Creates a randomly named directory under the system's temporary path and deletes it in the
 * destructor, so path() is good only while the object lives.
 */
#pragma once
// A unique temporary folder, removed with everything in it when the object goes.
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace kvt::test {

class TempFolder {
 public:
  TempFolder() {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
      auto candidate = std::filesystem::temp_directory_path() / ("kvt_refdata_" + std::to_string(rd()));
      // Returns false when the name already exists, so a folder of someone else is not taken over
      // and another name is tried.
      if (std::filesystem::create_directory(candidate)) {
        m_path = candidate;
        return;
      }
    }
    throw std::runtime_error("no temporary folder");
  }
  ~TempFolder() {
    // With an error code remove_all reports failures without throwing a filesystem error out of
    // the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  // A copy would delete the same folder a second time, while the other object still uses it.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

}  // namespace kvt::test
