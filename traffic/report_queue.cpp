/*
 * Moves reports in and out of the ring by shifting the head or the size; storage doubles when
 * full, and the kept front keys are dropped whenever another report may become the front.
 */
#include "traffic/report_queue.h"

namespace kvt {

void ReportQueue::grow() {
  std::vector<PositionReport> bigger(m_ring.empty() ? kInitialRoom : m_ring.size() * 2);
  // Copying in queue order puts the front at index 0, so the head restarts there and known front
  // keys stay valid.
  for (std::size_t i = 0; i < m_size; ++i) bigger[i] = slot(i);
  m_ring.swap(bigger);
  m_head = 0;
}

void ReportQueue::push_back(const PositionReport& r) {
  if (m_size == m_ring.size()) grow();
  ++m_size;
  slot(m_size - 1) = r;
  if (m_size == 1) m_frontKnown = false;
}

void ReportQueue::push_front(const PositionReport& r) {
  if (m_size == m_ring.size()) grow();
  // Adding size - 1 steps back one without going below zero: head 0 of 16 becomes 15.
  m_head = (m_head + m_ring.size() - 1) & (m_ring.size() - 1);
  ++m_size;
  slot(0) = r;
  m_frontKnown = false;
}

void ReportQueue::pop_front() {
  if (m_size == 0) return;
  m_head = (m_head + 1) & (m_ring.size() - 1);
  --m_size;
  m_frontKnown = false;
}

void ReportQueue::pop_back() {
  if (m_size > 0) --m_size;
  if (m_size == 0) m_frontKnown = false;
}

void ReportQueue::erase(std::size_t first, std::size_t last) {
  if (last > m_size) last = m_size;
  if (first >= last) return;
  const std::size_t n = last - first;
  // With five reports, erasing [1, 3) moves 3 to 1 and 4 to 2, leaving three.
  for (std::size_t i = first; i + n < m_size; ++i) slot(i) = slot(i + n);
  m_size -= n;
  if (first == 0) m_frontKnown = false;
}

void ReportQueue::cutToFront() {
  if (m_size > 1) m_size = 1;
}

void ReportQueue::insert(std::size_t i, const PositionReport& r) {
  if (i > m_size) i = m_size;
  if (m_size == m_ring.size()) grow();
  ++m_size;
  // Runs from the back so that no report is overwritten before it is copied.
  for (std::size_t j = m_size - 1; j > i; --j) slot(j) = slot(j - 1);
  slot(i) = r;
  if (i == 0) m_frontKnown = false;
}

}  // namespace kvt
