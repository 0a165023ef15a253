#pragma once
// The state of the RealTraffic link that other parts of the program read: single atomic values
// that any thread may read; the writers are named per value. The traffic clock's inputs
// (g_rtProfessional, g_lastTrafficTimestamp) live with the clock in core/day_slot.h.
#include <atomic>
#include <string>

namespace kvt {

// Reader indicator values of the status area.
inline constexpr int kReaderReceiving = 1;
inline constexpr int kReaderNoData = 2;
inline constexpr int kReaderNotRunning = 3;

extern std::atomic<bool> g_rtOnThisPc;         // RealTraffic is installed on this PC (start-up)
extern std::atomic<bool> g_rtConnected;        // a client is connected to the TCP server
extern std::atomic<bool> g_rtLinkUp;           // the RealTraffic link is usable (painted)
extern std::atomic<bool> g_rtAwaitingVersion;  // the client has not yet answered the version request
extern std::atomic<int> g_qnh;                 // current QNH, hPa; read by the AI engine
extern std::atomic<int> g_qnhShown;            // QNH shown in the status area
extern std::atomic<int> g_trafficState;        // traffic reader indicator 1..3
extern std::atomic<int> g_weatherState;        // QNH reader indicator 1..3
extern std::atomic<bool> g_readerError;        // a UDP reader failed; the main loop stops the program

// "RT{} edition: {}" for the status area; set by the TCP server, read by the painter.
std::string gf_rtEditionText();
void gf_setRtEditionText(std::string text);

// A reader thread whose set-up failed: shows "The {} has stopped with an error: {}" (logged) and
// sets g_readerError; the run step or the main loop turns that into a stop.
void gf_readerStopped(bool isTrafficReader, const std::string& errorText);

}  // namespace kvt
