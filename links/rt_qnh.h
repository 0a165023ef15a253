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
// Standard pressure (hPa): the QNH held while no usable one has arrived.
inline constexpr int kStandardQnh = 1013;

// The kinds of log line a weather datagram can give; each kind is logged once and then counted.
enum class QnhNote { NoQnh, StringInvalid, StringOutOfRange, Strange, Exception };
inline constexpr std::size_t kQnhNoteKinds = 5;

struct QnhLogLine {
  bool marked = false;  // a warning line
  std::string text;
  QnhNote note = QnhNote::NoQnh;
};

struct QnhReading {
  std::optional<int> qnh;  // a plausible QNH in hPa to store; empty: nothing changes
  std::vector<QnhLogLine> log;
};

// The datagram appears in log lines only cut short and as printable characters (gf_quoted).
QnhReading gf_readQnhDatagram(std::string_view datagram);

}  // namespace kvt
