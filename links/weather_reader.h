#pragma once
// The weather receiver: takes the QNH out of RealTraffic's weather datagrams.
#include <array>
#include <atomic>

#include "core/log_repeats.h"
#include "links/rt_qnh.h"
#include "links/udp_reader.h"

namespace kvt {

class WeatherReader : public UdpReader {
 public:
  WeatherReader();
  void processDatagram() override;
  void readerStopped() override;
  // Handles one datagram text as if it had been received (the reader thread's own path).
  void handleText(std::string_view text);

  std::atomic<int> qnh{0};  // the last stored QNH, hPa

 private:
  // One repeated-line gate per kind of QNH note (indexed by QnhNote).
  std::array<RepeatedLine, kQnhNoteKinds> m_noteLogs;
};

}  // namespace kvt
