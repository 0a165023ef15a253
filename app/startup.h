#pragma once
// The start-up thread: prepares a run (folder check, settings, data folders, update checks,
// reference data, simulator folder, RealTraffic detection, airport list, liveries, add-on
// airports) and then becomes the run thread (run step and main loop).
//
// Thread ownership: lf_startUpKSTV is the body of the run thread of a new run (app/run.h), made
// by the window procedure on the start message (WM_APP+1) once at program start and once after
// every restart. At most one runs at a time; the stop joins it. The values below are written by it
// and read by the window when it paints.
#include <atomic>
#include <cstdint>
#include <string>

namespace kvt {

struct RunServices;

extern std::atomic<bool> g_referenceDataRead;  // data base and fixes read in this process

// Thread procedure of the start-up thread, with the services of its run; no result. Never
// throws: every failure is reported through the program's exception reporter.
void lf_startUpKSTV(const RunServices& services);

// Everything of the start-up before the run step: the folder check, the preparation, the livery
// scan or read-back and the add-on airport scan; false when a stop came during the livery scan.
// Throws on failure.
bool gf_startUpPreparation(const RunServices& services);
// The preparation steps, in order; throws on failure.
void lf_prepare(const RunServices& services);
// Creates the missing data folders and removes the obsolete ones; throws a file-system error.
void lf_prepareDataFolders();
// An install path stored with its Community folder appended is turned back into the
// packages folder (and saved).
void lf_stripCommunitySuffix(class StringParameter& key);
// Scans (doScan) or reads back the liveries.
void lf_scanLiveries(bool doScan);
// The add-on airport scan.
void lf_scanAirports(const RunServices& services);

}  // namespace kvt
