#pragma once
// Replacing a file so that a crash or a power loss leaves either the old or the new content, never an
// empty or half-written file: the new content goes to a temporary file beside the target, which is
// flushed to disk, renamed over the target, and the folder flushed so the rename itself is kept.
//
// Temporary files are named "<target name>.kvt-tmp.<process id>.<number>". One that an interrupted
// save left behind (its process is gone) is removed at the next save of the same target, as are those
// of earlier program versions ("<target name>.<number>-<number>.tmp"); no other file is touched.
//
// Thread ownership: any thread; saves of different targets run independently, and two threads saving
// the same target each write their own temporary file (the last rename wins).
#include <filesystem>
#include <functional>
#include <string>

namespace kvt {

// A fresh temporary path beside the target (unique within the process).
std::filesystem::path gf_temporaryPathFor(const std::filesystem::path& target);
// True when name is the name of a temporary file of a save of targetName (any process, any version).
bool gf_isTemporaryNameOf(const std::string& name, const std::string& targetName);
// Removes the temporary files of the target whose process has ended (never this process's own).
void gf_removeStaleTemporaries(const std::filesystem::path& target);
// The same for every target in the folder that has a temporary file of this program's current naming.
void gf_removeStaleTemporariesIn(const std::filesystem::path& folder);

// Flushes the file's content to disk; false when it cannot be opened or flushed.
bool gf_syncFile(const std::filesystem::path& path);
// Flushes the folder's entries (a rename or a new file in it) to disk; false on failure.
bool gf_syncFolder(const std::filesystem::path& folder);

// The whole replace: removes stale temporaries, lets fill write the temporary file at the path it is
// given, flushes it, renames it over the target and flushes the folder. False, with the target
// untouched and the temporary removed, when fill gives false or any step fails.
bool gf_replaceFileDurably(const std::filesystem::path& target,
                           const std::function<bool(const std::filesystem::path& temporary)>& fill);

}  // namespace kvt
