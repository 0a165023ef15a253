#pragma once
// The reader indicators follow what arrives: once a second the main loop compares each reader's
// datagram count with the last second's. A count that moved shows the reader as receiving at
// once; a traffic reader that has counted nothing for kTrafficSilenceSeconds shows no data (the
// RealTraffic box then turns from green to yellow). The status step of the timed steps
// (gf_updateReaderStatus) goes on as before; this only keeps the indicators from lagging behind.
//
// Thread ownership: the main-loop thread; the counts it reads are the readers' atomics.
namespace kvt {

// RealTraffic refreshes its traffic every few seconds: this many seconds without a traffic datagram
// means none is coming.
inline constexpr int kTrafficSilenceSeconds = 15;

// One second of the main loop: the indicators from the counts (only while the link is up).
void gf_followReaderActivity();

}  // namespace kvt
