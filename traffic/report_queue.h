#pragma once
// The queue of position reports of one live flight: a ring over storage that only grows, so a
// flight in steady state pushes and pops reports without allocating.
//
// Thread ownership: main-loop thread only (it is part of a LiveAircraft).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvt {

// One queued position of a live flight: the motion part of a traffic report, or a report the
// engine made itself.
struct PositionReport {
  double latitude = 0;   // degrees
  double longitude = 0;  // degrees
  double roll = 0;       // radians, the simulator's sign
  bool rollValid = false;
  double trueHeading = 0;  // radians
  bool trueHeadingValid = false;
  double altitude = 0;       // feet; 0 on the ground
  double groundSpeed = 0;    // knots
  double track = 0;          // degrees
  double verticalSpeed = 0;  // feet per minute
  double trueAirspeed = 0;   // knots
  std::int32_t dueTick = 0;  // tick at which the aircraft is to be here
  bool airborne = false;
  bool hold = false;  // the aircraft stands still at this report
  bool trueHeadingTrusted = false;
};

class ReportQueue {
 public:
  // Room for this many reports before the first growth.
  static constexpr std::size_t kInitialRoom = 16;

  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  PositionReport& operator[](std::size_t i) { return m_ring[(m_head + i) & (m_ring.size() - 1)]; }
  const PositionReport& operator[](std::size_t i) const { return m_ring[(m_head + i) & (m_ring.size() - 1)]; }
  // Where the front report lies, or null when the queue is empty: for prefetching only.
  const PositionReport* frontAddress() const { return m_size == 0 ? nullptr : &(*this)[0]; }
  PositionReport& front() { return (*this)[0]; }
  const PositionReport& front() const { return (*this)[0]; }
  PositionReport& back() { return (*this)[m_size - 1]; }
  const PositionReport& back() const { return (*this)[m_size - 1]; }

  void push_back(const PositionReport& r);
  void push_front(const PositionReport& r);
  void pop_front();
  void pop_back();
  // Removes the reports [first, last) counted from the front, keeping the order of the rest.
  void erase(std::size_t first, std::size_t last);
  // Keeps only the front report.
  void cutToFront();
  void clear() { m_size = 0; }
  // Inserts before the report at index i.
  void insert(std::size_t i, const PositionReport& r);

 private:
  void grow();
  std::vector<PositionReport> m_ring;  // size is a power of two (or 0)
  std::size_t m_head = 0;
  std::size_t m_size = 0;
};

}  // namespace kvt
