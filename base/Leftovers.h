#pragma once
// What a run must not leave behind when a signal ends it half-way: the
// temporary files of the writes under way (base/FileWriting) and the folders
// it made for outputs that are not complete yet. The list is the process's
// own, since a signal ends the whole process; it is kept by a thread that
// waits for the signals (base/ToolSignalEnding), never by a signal handler.

#include <filesystem>
#include <mutex>

// Creates the file at path (it must not exist yet) for writing and lists it,
// both under the list's lock, so that the clean-up sees every temporary file
// there is. Returns the open descriptor, or -1 with errno set.
int CreateListedTemporary(const std::filesystem::path& path);
// Takes path off the list, once it was renamed into place or removed.
void UnlistTemporary(const std::filesystem::path& path);

// A folder the run made for its outputs, removed by the clean-up if it is
// empty then; unlisted once the outputs in it are complete.
void ListFolderMade(const std::filesystem::path& folder);
void UnlistFolderMade(const std::filesystem::path& folder);

// Holds off the clean-up while it is held: for renames that must all happen
// or none (AtomicFileSet::Commit), which a signal then waits for.
std::unique_lock<std::recursive_mutex> HoldOffLeftoverRemoval();

// Removes every listed temporary file, then every listed folder that is
// empty. The list stays locked afterwards: the process is about to end, and
// no file made after this could be removed any more.
void RemoveLeftoversForEnding();
