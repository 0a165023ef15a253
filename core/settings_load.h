#pragma once
// Start-up settings: read every stored key, bring the file up to date after a program update,
// derive the lateral range.

namespace kvt {

// Reads all stored keys (gf_readParameters with the standard lists), runs gf_versionUpdate,
// then sets the lateral range from "LATERAL_RANGE". Once per start-up, on the start-up thread.
void gf_readAllParameters();

// After all keys are read: stores the running version as "PROGRAM_VERSION" and, when the
// stored version is older, runs the update steps (removing the stale installer and old keys,
// resetting the add-on data package for versions before 10.0.0, the old MAX_LIVE default).
// The new version is stored only once every step has succeeded, so a failed step runs again
// at the next start. File-system errors of the add-on folder are passed on.
void gf_versionUpdate();

}  // namespace kvt
