// One weather datagram through the weather reader (JSON parse, QNH member in every JSON type, units).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "links/rt_qnh.h"
#include "links/weather_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = kvt::fuzz::gf_text(data, size);
  const kvt::QnhReading reading = kvt::gf_readQnhDatagram(text);
  // A stored QNH is always a plausible one.
  if (reading.qnh && (*reading.qnh < kvt::kMinHpaQnh || *reading.qnh > kvt::kMaxHpaQnh)) std::abort();
  static kvt::WeatherReader reader;
  reader.handleText(text);
  return 0;
}
