#pragma once
// A temporary folder of its own for one test (or one part of it), removed with everything in it when the
// object goes. Folders of parallel test processes and of one process never collide.
#include <filesystem>
#include <string>

namespace kvt::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return m_path; }
  std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

 private:
  std::filesystem::path m_path;
};

}  // namespace kvt::test
