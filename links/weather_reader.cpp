#include "links/weather_reader.h"

#include "core/log.h"
#include "core/ui_seam.h"
#include "links/rt_qnh.h"
#include "links/rt_state.h"

namespace kvt {

WeatherReader::WeatherReader() : UdpReader("QNH Reader") {}

void WeatherReader::processDatagram() { handleText(datagram); }

void WeatherReader::handleText(std::string_view text) {
    const QnhReading reading = gf_readQnhDatagram(text);
    for (const QnhLogLine& line : reading.log) {
        if (line.marked) {
            gf_logMarkedLine(line.text);
        } else {
            gf_logLine(line.text);
        }
    }
    if (!reading.qnh) {
        return;
    }
    const int q = *reading.qnh;
    if (q != qnh.load() || q == kStandardQnh) {
        qnh = q;
        g_qnh = q;
        g_qnhShown = q;
        int noData = kReaderNoData;
        g_weatherState.compare_exchange_strong(noData, kReaderReceiving);
        gf_repaintStatus();
    }
}

void WeatherReader::readerStopped() { gf_logLine("QNH Reader has stopped"); }

}  // namespace kvt
