#pragma once
// Saving what was learned at the park airport into its learned file, at the path found when the
// airport was loaded. A learned file that was not merged whole at loading is copied to a free
// backup name first (it stays in place); the file itself is then replaced atomically and durably, so
// a failed or killed save keeps the old one.
//
// Threads: main-loop thread, or the stop thread once the main loop has stopped.
#include <string>

#include "airports/airport_file.h"

namespace kvt {

// Writes the learned file and shows the outcome; resets the learned count and the changed flag.
void gf_saveAirportFile();

// The learned file's content as the save builds it from the stands (which stay untouched).
AirportFileData lf_learnedFileData();

// The folder the publisher rule gives (used when no airport was loaded from a file).
std::filesystem::path lf_publisherLearnedFolder(const std::string& publisher);

}  // namespace kvt
