#pragma once
// Reading the QNH out of one RealTraffic weather datagram (a JSON object of which only "QNH" counts).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvt {

// A QNH above this is taken as hundredths of an inch of mercury.
inline constexpr long long kMaxHpaQnh = 1080;
// The lowest plausible QNH in hPa.
inline constexpr long long kMinHpaQnh = 930;
// hPa per hundredth of an inch of mercury.
inline constexpr double kHpaPerHundredthInHg = 0.33865307;
inline constexpr int kStandardQnh = 1013;

struct QnhLogLine {
    bool marked = false;  // a warning line
    std::string text;
};

struct QnhReading {
    std::optional<int> qnh;  // a plausible QNH in hPa to store; empty: nothing changes
    std::vector<QnhLogLine> log;
};

// The datagram text appears in log lines only as printable characters.
QnhReading gf_readQnhDatagram(std::string_view datagram);

}  // namespace kvt
