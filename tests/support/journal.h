#pragma once
// A thread-safe list of what happened, in order: hooks and recorders of any thread append to it.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace kvt::test {

class Journal {
 public:
  void add(std::string entry) {
    std::lock_guard lock(m_mutex);
    m_entries.push_back(std::move(entry));
  }
  std::vector<std::string> entries() const {
    std::lock_guard lock(m_mutex);
    return m_entries;
  }
  int count(const std::string& entry) const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(std::count(m_entries.begin(), m_entries.end(), entry));
  }
  // Position of the first entry, or -1.
  int indexOf(const std::string& entry) const {
    std::lock_guard lock(m_mutex);
    auto it = std::find(m_entries.begin(), m_entries.end(), entry);
    return it == m_entries.end() ? -1 : static_cast<int>(it - m_entries.begin());
  }
  void clear() {
    std::lock_guard lock(m_mutex);
    m_entries.clear();
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_entries;
};

}  // namespace kvt::test
