#pragma once
// The temporary files of a durable replace, named alike on every system:
// "<target name>.kvt-tmp.<process id>.<number>", and those of earlier program versions,
// "<target name>.<number>-<number>.tmp". temporary_names.cpp builds, recognises and clears them;
// the system's side (durable_files.cpp on Linux, durable_files_win32.cpp on Windows) gives what
// only the system knows: its process ids.
//
// Thread ownership: any thread.
#include <cstdint>

namespace kvt {

// The largest process id the system hands out (a longer number in a name is no process id).
extern const std::uint64_t g_largestProcessId;
// This process's id.
std::uint64_t gf_currentProcessId();
// True while the process runs; one that cannot be looked at (another user's) counts as running, so
// its file is left alone.
bool gf_processRunning(std::uint64_t processId);

}  // namespace kvt
