#pragma once
// Saving what was learned at the park airport into its learned file, at the path found when the
// airport was loaded. A learned file that was not merged whole at loading is copied to a free
// backup name first (it stays in place); the file itself is then replaced atomically and durably, so
// a failed or killed save keeps the old one.
//
// A save is asked on the main loop, which takes everything the file and its message will say in
// one short step (the settings, the counts, the path; the stands of an airport being left are moved,
// not copied). At a leave the writing runs on the worker of off_loop_work, after the jobs given
// before it and before those given after it, so a later load of the same airport reads the saved
// file. Such a save is never dropped: the stop and a restart wait for it, and what it logs and shows
// is replayed, in its order, on the main loop (or on the stop thread once the main loop has stopped).
//
// Threads: asked and shown on the main-loop thread, or on the stop thread once the main loop has
// stopped; written on the asking thread (gf_saveAirportFile) or on the worker.
#include <filesystem>
#include <string>
#include <vector>

#include "airports/airport_file.h"
#include "airports/main_loop_steps.h"

namespace kvt {

// A save as it was asked: what is written (the stands aside) and where, and the outcome's texts.
struct LearnedSave {
  AirportFileData data;            // no stands yet; the meta block and the settings as asked
  std::filesystem::path relative;  // the file as the message names it; empty when none can be named
  std::filesystem::path file;      // the same in the program folder
  std::string time;                // "HH:MM:SS" of the request
  bool keepUnmerged = false;       // the file there was not merged whole: a backup is kept first
  int updates = 0;
  bool parameterChanged = false;
};

// Main-loop thread: the save of the park airport's learned file as it is asked now, with the given
// kept entries (the learned file's entries of stands the airport file does not have). The learned
// count and the changed flag start again from nothing.
LearnedSave gf_askLearnedSave(std::vector<std::string> keptEntries);
// Writes the learned file here and now and shows the outcome; resets the learned count and the
// changed flag.
void gf_saveAirportFile();
// Main-loop thread: the save as asked is written on the worker from the stands given, which are
// freed there (on the calling thread when no worker could be had).
void gf_saveAirportFileOffLoop(LearnedSave save, std::vector<ParkPosition> stands);
// Main-loop thread, every tick: shows what the saves that have ended logged and showed, in the order
// they were asked, up to the first still being written.
void gf_takeLearnedSaves();
// A save off the main loop is still to be written or shown.
bool gf_learnedSavesPending();
// Waits until every save asked has been written, and shows their outcomes: the stop thread once
// the main loop has stopped (and tests).
void gf_finishLearnedSaves();

// The folder the publisher rule gives (used when no airport was loaded from a file).
std::filesystem::path lf_publisherLearnedFolder(const std::string& publisher);

}  // namespace kvt
