/*
 * Turns the stands collected in a scan job into an airport XML file. The stands are sorted and the
 * summary fields reset in the job's own data before gf_writeScanFile gets the callback that writes
 * them. The outcome goes into the job's report lines or, on success, into a shared flag.
 */
#include "airports/generated_file.h"

#include <fmt/format.h>

#include <algorithm>

#include "airports/archive_links.h"
#include "airports/scan_files.h"
#include "core/paths.h"

namespace kvt {

void lf_generateAirportFile(AirportScanJob& job) {
  AirportFileData& data = job.data;
  if (data.stands.empty()) return;
  const int helipads = job.nextHelipad - 1;
  const std::string helipadText =
      helipads < 1 ? "" : fmt::format(", of which {} helipad{}", helipads, helipads == 1 ? "" : "s");
  // Added before the write, so a refused or failed write leaves this line in place and adds a
  // second one. With 12 stands and nextHelipad at 3 it ends in "12 positions, of which 2
  // helipads".
  job.reportLines.push_back(fmt::format("Generated {}: {} position{}{}", data.icao + ".xml", data.stands.size(),
                                        data.stands.size() > 1 ? "s" : "", helipadText));
  const std::filesystem::path& folder = data.publisher == "simaddon"
                                            ? gf_simTwin(g_mySimaddonFolder, g_mySimaddon2024Folder)
                                            : gf_simTwin(g_myThirdpartyFolder, g_myThirdparty2024Folder);
  const std::filesystem::path file = gf_programPath(folder) / (data.icao + ".xml");
  // Stands with equal names keep the order in which they were read.
  std::stable_sort(data.stands.begin(), data.stands.end(),
                   [](const ParkPosition& a, const ParkPosition& b) { return a.name < b.name; });
  data.realQuality = 0;
  data.softQuality = 0;
  data.rtTrafficWeek = 0;
  data.handmade = false;
  switch (gf_writeScanFile(file, [&] { return gf_writeApf(data, file, kGeneratedFile, ApfWrite::ScanOwned); })) {
    case ScanWrite::Written: g_scanFoundAirports.store(true); break;
    case ScanWrite::NotOurs:
      job.reportLines.push_back(fmt::format("===> {} kept: not written by the scan", file.string()));
      break;
    case ScanWrite::Failed:
      job.reportLines.push_back(fmt::format("{}Generating {} did not succeed", "===> ", file.string()));
      break;
  }
}

}  // namespace kvt
