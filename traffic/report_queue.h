#pragma once
// The queue of position reports of one live flight: a ring over storage that only grows, so a
// flight in steady state pushes and pops reports without allocating. Beside the ring it keeps the
// front report's due tick, hold flag and latitude, which the engine's tick reads of every flight,
// so that a tick with nothing due leaves the ring's storage alone.
//
// Thread ownership: main-loop thread only (it is part of a LiveAircraft, whose list the main-loop
// thread owns); the kept front keys are the queue's own and change only through it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// What the tick reads of the front report.
struct FrontKeys {
  double latitude = 0;
  std::int32_t dueTick = 0;
  bool hold = false;
};

class ReportQueue {
 public:
  // Room for this many reports before the first growth.
  static constexpr std::size_t kInitialRoom = 16;

  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  // A writable front report (index 0, or the back of a queue of one) drops the kept keys: they are
  // read again from the report when next asked for. A reference to the front report must therefore
  // not be written after frontKeys() was asked while the reference was held.
  PositionReport& operator[](std::size_t i) {
    if (((m_head + i) & (m_ring.size() - 1)) == m_head) m_frontKnown = false;
    return slot(i);
  }
  const PositionReport& operator[](std::size_t i) const { return slot(i); }
  PositionReport& front() { return (*this)[0]; }
  const PositionReport& front() const { return slot(0); }
  PositionReport& back() { return (*this)[m_size - 1]; }
  const PositionReport& back() const { return slot(m_size - 1); }

  // The front report's keys, without a visit to the ring while they are known; not for an empty
  // queue. Builds with checks compare them with the front report on every call.
  FrontKeys frontKeys() const {
    if (!m_frontKnown) {
      const PositionReport& r = slot(0);
      m_frontLatitude = r.latitude;
      m_frontDueTick = r.dueTick;
      m_frontHold = r.hold;
      m_frontKnown = true;
    }
#ifndef NDEBUG
    checkFrontKeys();
#endif
    return FrontKeys{m_frontLatitude, m_frontDueTick, m_frontHold};
  }
  // Whether frontKeys() would read the front report: then the tick prefetches it.
  bool frontKeysKnown() const { return m_frontKnown; }
  // Where the front report lies, or null when the queue is empty: for prefetching only.
  const PositionReport* frontAddress() const { return m_size == 0 ? nullptr : &slot(0); }

  void push_back(const PositionReport& r);
  void push_front(const PositionReport& r);
  void pop_front();
  void pop_back();
  // Removes the reports [first, last) counted from the front, keeping the order of the rest.
  void erase(std::size_t first, std::size_t last);
  // Keeps only the front report.
  void cutToFront();
  void clear() {
    m_size = 0;
    m_frontKnown = false;
  }
  // Inserts before the report at index i.
  void insert(std::size_t i, const PositionReport& r);

 private:
  PositionReport& slot(std::size_t i) { return m_ring[(m_head + i) & (m_ring.size() - 1)]; }
  const PositionReport& slot(std::size_t i) const { return m_ring[(m_head + i) & (m_ring.size() - 1)]; }
  void grow();
#ifndef NDEBUG
  void checkFrontKeys() const {
    const PositionReport& r = slot(0);
    // A NaN latitude agrees with a NaN one.
    const bool same =
        m_frontDueTick == r.dueTick && m_frontHold == r.hold &&
        (m_frontLatitude == r.latitude || (m_frontLatitude != m_frontLatitude && r.latitude != r.latitude));
    if (!same) {
      std::fputs("ReportQueue: the kept front keys differ from the front report\n", stderr);
      std::abort();
    }
  }
#endif
  std::vector<PositionReport> m_ring;  // size is a power of two (or 0)
  std::size_t m_head = 0;
  std::size_t m_size = 0;
  // The front report's keys, valid only while m_frontKnown; every change of the front, and every
  // writable access to it, clears m_frontKnown. Single fields, so that the queue stays small.
  mutable double m_frontLatitude = 0;
  mutable std::int32_t m_frontDueTick = 0;
  mutable bool m_frontHold = false;
  mutable bool m_frontKnown = false;
};

}  // namespace kvt
