#pragma once
// The data base's registrations: a map from registration to its record (the records stay where they
// are while the map lives, as in a node-based map) with a flat index beside it that every insertion
// and removal keeps up, so that a look-up per flight reads one slot and the record.
//
// Thread ownership: as the tables it belongs to; written while nothing reads it, then only read.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/text_index.h"

namespace kvt {

struct RegInfo {
  std::string airline;       // ICAO airline code, may be empty
  std::string type;          // ICAO type, may be empty
  std::string operatorCode;  // operator code, may be empty
  bool cargo = false;
};

class RegRecords {
 public:
  using Map = std::unordered_map<std::string, RegInfo>;
  using iterator = Map::iterator;
  using const_iterator = Map::const_iterator;
  using value_type = Map::value_type;

  RegRecords() = default;
  RegRecords(std::initializer_list<value_type> records) : m_map(records) { lf_reindex(); }
  RegRecords(const RegRecords& other) : m_map(other.m_map) { lf_reindex(); }
  // A move keeps the records where they are (the map hands its nodes over), and so the index.
  RegRecords(RegRecords&& other) noexcept : m_map(std::move(other.m_map)), m_index(std::move(other.m_index)) {
    other.clear();
  }
  RegRecords& operator=(const RegRecords& other) {
    if (this != &other) {
      m_map = other.m_map;
      lf_reindex();
    }
    return *this;
  }
  RegRecords& operator=(RegRecords&& other) noexcept {
    if (this != &other) {
      m_map = std::move(other.m_map);
      m_index = std::move(other.m_index);
      other.clear();
    }
    return *this;
  }
  RegRecords& operator=(std::initializer_list<value_type> records) {
    m_map = records;
    lf_reindex();
    return *this;
  }

  std::size_t size() const { return m_map.size(); }
  bool empty() const { return m_map.empty(); }
  void reserve(std::size_t n) {
    m_map.reserve(n);
    m_index.reserve(n);
  }
  void clear() {
    m_map.clear();
    m_index.clear();
  }

  iterator begin() { return m_map.begin(); }
  iterator end() { return m_map.end(); }
  const_iterator begin() const { return m_map.begin(); }
  const_iterator end() const { return m_map.end(); }
  iterator find(const std::string& reg) { return m_map.find(reg); }
  const_iterator find(const std::string& reg) const { return m_map.find(reg); }
  bool contains(std::string_view reg) const { return lookup(reg) != nullptr; }
  RegInfo& at(const std::string& reg) { return m_map.at(reg); }
  const RegInfo& at(const std::string& reg) const { return m_map.at(reg); }

  RegInfo& operator[](const std::string& reg) {
    const auto [it, inserted] = m_map.try_emplace(reg);
    if (inserted) m_index.assign(it->first, &it->second);
    return it->second;
  }
  template <class... Args>
  std::pair<iterator, bool> emplace(Args&&... args) {
    auto result = m_map.emplace(std::forward<Args>(args)...);
    if (result.second) m_index.assign(result.first->first, &result.first->second);
    return result;
  }
  std::size_t erase(const std::string& reg) {
    m_index.erase(reg);
    return m_map.erase(reg);
  }

  // The record of the registration by the flat index, nullptr when unknown. hash is gf_textHash(reg).
  const RegInfo* lookup(std::string_view reg, std::uint64_t hash) const {
    const RegInfo* const* found = m_index.find(reg, hash);
    return found == nullptr ? nullptr : *found;
  }
  const RegInfo* lookup(std::string_view reg) const { return lookup(reg, gf_textHash(reg)); }
  // Reaches for the memory a look-up of the hash reads first: its tag and its slot.
  void prefetch(std::uint64_t hash) const {
    if (const void* tag = m_index.firstTag(hash)) __builtin_prefetch(tag);
    if (const void* slot = m_index.firstSlot(hash)) __builtin_prefetch(slot);
  }

 private:
  void lf_reindex() {
    m_index.clear();
    m_index.reserve(m_map.size());
    for (auto& [reg, info] : m_map) m_index.assign(reg, &info);
  }

  Map m_map;
  TextIndex<const RegInfo*> m_index;  // 16 key bytes: a slot fills half a line
};

}  // namespace kvt
