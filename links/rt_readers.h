#pragma once
// The two RealTraffic receivers of the program, their thread bodies and the steps the main loop and
// the stop run on them.
#include <cstdint>

#include "links/traffic_reader.h"
#include "links/weather_reader.h"

namespace kvt {

inline constexpr std::uint16_t kTrafficPort = 49005;
inline constexpr std::uint16_t kWeatherPort = 49004;

extern TrafficReader g_trafficReader;
extern WeatherReader g_weatherReader;

// Thread bodies (the run step starts them as threads of the run with kWeatherPort and kTrafficPort): the
// sockets are bound to 127.0.0.1 when RealTraffic runs on this PC, else to every local interface.
void gf_trafficReaderThread(std::uint16_t port);
void gf_qnhReaderThread(std::uint16_t port);
// The same with the set-up given (tests bind to loopback with a free port).
void gf_runTrafficReader(const UdpReaderSetup& setup);
void gf_runQnhReader(const UdpReaderSetup& setup);

// Stop thread: ends both receive loops (the weather reader first).
void gf_stopReaders();

// Main loop, while the link is up: the reader indicators from the datagram counts.
void gf_updateReaderStatus();

// Resets the receivers' shared state before waiting for a client, when the client is lost and at
// the stop. A reader's stop is cleared only once its receive loop has ended.
void gf_resetLiveTraffic();

}  // namespace kvt
