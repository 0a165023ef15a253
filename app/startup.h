#pragma once
// The start-up thread: prepares a run (folder check, settings, data folders, update checks,
// reference data, simulator folder, RealTraffic detection, airport list, liveries, add-on
// airports) and then becomes the run thread (run step and main loop).
//
// Thread ownership: lf_startUpKSTV runs on its own detached thread, started by the window
// procedure on the start message (WM_APP+1) once at program start and once after every
// restart. At most one runs at a time; it counts itself in g_threadCount.

namespace kvt {

// Thread procedure of the start-up thread; no arguments, no result. Never throws: every
// failure is reported through the program's exception reporter.
void lf_startUpKSTV();

}  // namespace kvt
