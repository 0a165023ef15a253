/*
 * Passes each weather datagram to the QNH parser, writes the parser's notes through one gate per
 * kind, and publishes a usable reading to the member and the shared state.
 */
#include "links/weather_reader.h"

#include "core/log.h"
#include "core/ui_seam.h"
#include "links/rt_qnh.h"
#include "links/rt_state.h"

namespace kvt {

WeatherReader::WeatherReader()
    : UdpReader("QNH Reader"),
      m_noteLogs{RepeatedLine("no QNH"), RepeatedLine("QNH string invalid"), RepeatedLine("QNH string out of range"),
                 RepeatedLine("Strange QNH"), RepeatedLine("QNH datagram exception")} {}

void WeatherReader::processDatagram() { handleText(datagram); }

void WeatherReader::handleText(std::string_view text) {
  const QnhReading reading = gf_readQnhDatagram(text);
  for (const QnhLogLine& line : reading.log) {
    m_noteLogs[static_cast<std::size_t>(line.note)].write(line.text, line.marked);
  }
  if (!reading.qnh) {
    return;
  }
  const int q = *reading.qnh;
  // A repeated value is skipped, sparing a repaint, except the standard one, which is published
  // each time.
  if (q != qnh.load() || q == kStandardQnh) {
    qnh = q;
    g_qnh = q;
    g_qnhShown = q;
    // The state moves on only from "no data"; a failed exchange writes the state it found into
    // this local.
    int noData = kReaderNoData;
    g_weatherState.compare_exchange_strong(noData, kReaderReceiving);
    gf_repaintStatus();
  }
}

void WeatherReader::readerStopped() { gf_logLine("QNH Reader has stopped"); }

}  // namespace kvt
