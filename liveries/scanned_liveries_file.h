#pragma once
// The scanned-livery file output/LiveriesScanned.xml: the livery list of the last scan, read back
// at every start-up that does not scan. Two top-level elements, "meta" and "liveries", the latter
// with one <liv airl="" type="" [cargo="true"] title="" atcid=""/> per livery in list order.
//
// Thread ownership: start-up thread only; the writer's printing threads read the list only while
// the writer waits for them.
#include <filesystem>
#include <list>
#include <string>

#include "liveries/livery_list.h"

namespace kvt {

// The scanned-livery file, relative to the program folder.
inline const std::filesystem::path g_scannedLiveriesFile = std::filesystem::path("output") / "LiveriesScanned.xml";

// The file's text for the list: what saving the document of the meta block and one <liv> per
// record prints, the records printed in parts side by side (at most g_maxWorkers threads).
std::string gf_scannedLiveriesText(const std::list<LiveryData>& liveries);
// Writes the list to the file (replacing it atomically) and logs "{} liveries in {}"; an empty list
// writes nothing.
void gf_writeScannedLiveries(const std::list<LiveryData>& liveries);
// Replaces the list by the file's records (priority 0), sorted and without repeats, and logs
// "No scan done, {} liveries read from {}". Throws UserErrorException 51 (not loadable), 52 (no
// top-level liveries element) or 533 (no usable liv element).
void gf_readScannedLiveries(std::list<LiveryData>& liveries);

}  // namespace kvt
