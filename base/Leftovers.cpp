/*
 * Keeps one process-wide list of temporary files and made folders, which the writing code updates
 * as it goes and the ending clean-up empties from the disk. Each access takes the same lock.
 */
#include "base/Leftovers.h"

#include <fcntl.h>
#include <unistd.h>

#include <set>
#include <string>

namespace {

struct LeftoverList {
    // Recursive because a thread holding HoldOffLeftoverRemoval still calls UnlistTemporary for
    // its renames; a plain mutex would deadlock there.
    std::recursive_mutex lock;
    std::set<std::string> temporaries;
    std::set<std::string> folders;
};

// Never destroyed: a signal may come while the process's statics go.
LeftoverList& List() {
    static LeftoverList* list = new LeftoverList;
    return *list;
}

}  // namespace

int CreateListedTemporary(const std::filesystem::path& path) {
    LeftoverList& list = List();
    std::lock_guard guard(list.lock);
    // O_EXCL makes an existing file fail with EEXIST, so a file that was already there is neither
    // truncated nor listed for removal.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor >= 0) list.temporaries.insert(path.string());
    return descriptor;
}

void UnlistTemporary(const std::filesystem::path& path) {
    LeftoverList& list = List();
    std::lock_guard guard(list.lock);
    list.temporaries.erase(path.string());
}

void ListFolderMade(const std::filesystem::path& folder) {
    LeftoverList& list = List();
    std::lock_guard guard(list.lock);
    list.folders.insert(folder.string());
}

void UnlistFolderMade(const std::filesystem::path& folder) {
    LeftoverList& list = List();
    std::lock_guard guard(list.lock);
    list.folders.erase(folder.string());
}

std::unique_lock<std::recursive_mutex> HoldOffLeftoverRemoval() { return std::unique_lock(List().lock); }

void RemoveLeftoversForEnding() {
    LeftoverList& list = List();
    list.lock.lock();  // for good
    // Files go first, since a folder still holding a temporary could not be removed.
    for (const std::string& path : list.temporaries) ::unlink(path.c_str());
    // rmdir removes only an empty folder: one that held files before the run stays.
    for (const std::string& folder : list.folders) ::rmdir(folder.c_str());
}
