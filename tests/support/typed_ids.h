#pragma once
// The typed ids of the engine's aircraft in tests: how a failed expectation shows them
// (by kind and number, not as raw bytes), and lists of them from plain numbers. Include it where ids
// are compared.
#include <cstdint>
#include <deque>
#include <ostream>
#include <vector>

#include "model/aircraft_ids.h"

namespace kvt {

inline void PrintTo(ObjectId id, std::ostream* out) { *out << "ObjectId{" << gf_idValue(id) << "}"; }
inline void PrintTo(HexId id, std::ostream* out) { *out << "HexId{" << gf_idValue(id) << "}"; }

namespace test {

// The object ids of those numbers, in order.
inline std::vector<ObjectId> gf_objectIds(const std::vector<std::uint32_t>& numbers) {
  std::vector<ObjectId> ids;
  for (const std::uint32_t n : numbers) ids.push_back(ObjectId{n});
  return ids;
}

// The hex ids of those numbers, in order.
inline std::vector<HexId> gf_hexIds(const std::vector<std::uint32_t>& numbers) {
  std::vector<HexId> ids;
  for (const std::uint32_t n : numbers) ids.push_back(HexId{n});
  return ids;
}

// A queue of object ids (the engine's removals) as a list.
inline std::vector<ObjectId> gf_listOf(const std::deque<ObjectId>& queue) { return {queue.begin(), queue.end()}; }

}  // namespace test
}  // namespace kvt
