#pragma once
// Writing files whole or not at all. The bytes go to a temporary file in the
// target's own folder, are flushed to the disk, and only then is the temporary
// renamed over the target. A failure at any step removes the temporary, so
// the folder holds either the complete new file or whatever was there before.
//
// Errors raise EFileWriteError: "Cannot write "<path>": <reason>".

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Exceptions.h"

class EFileWriteError : public Exception {
public:
    EFileWriteError(const std::filesystem::path& path, const std::string& reason);
    const std::filesystem::path& Path() const { return path_; }
    // What is wrong, without the file's name (for callers with a message of their own).
    const std::string& Reason() const { return reason_; }

private:
    std::filesystem::path path_;
    std::string reason_;
};

// Writes bytes to path atomically (see above).
void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);
void WriteFileAtomically(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
// The same for a file made of pieces, written one after the other: a large
// piece goes to the file as it is, not copied into one string first.
void WriteFileAtomically(const std::filesystem::path& path, std::span<const std::string_view> pieces);
// The same for content produced by a writer on a stream; the content is
// gathered in memory first, so a writer that throws leaves nothing behind.
void WriteFileAtomically(const std::filesystem::path& path, const std::function<void(std::ostream&)>& writer);

// Throws EFileWriteError unless a file could be created at path: path must
// not name a folder and its folder must exist. For checking outputs before
// a long computation; the write itself still reports what goes wrong.
void CheckOutputPath(const std::filesystem::path& path);

// CheckOutputPath for each path, and throws unless they name distinct files
// (two spellings of one file, such as "a.png" and "./a.png", count as one).
// A path inside one of foldersMade, folders that the run makes before it
// writes (checked by the caller), needs no existing folder.
void CheckOutputPaths(const std::vector<std::filesystem::path>& paths,
                      const std::vector<std::filesystem::path>& foldersMade = {});

// Several outputs of one run, all or none. Write puts each file's bytes in a
// temporary beside its target; Commit renames them all into place. If any
// Write fails, or Commit is never reached (an exception, an early return),
// the destructor removes the temporaries and no target is touched. If a
// rename fails in Commit, the targets already replaced are put back as they
// were, so even then the run leaves none of its outputs.
class AtomicFileSet {
public:
    AtomicFileSet() = default;
    ~AtomicFileSet();
    AtomicFileSet(const AtomicFileSet&) = delete;
    AtomicFileSet& operator=(const AtomicFileSet&) = delete;

    // Throws EFileWriteError if path was already written in this set. Each
    // path's identity is resolved once, so staging n files costs n lookups.
    // Several threads may write at once (not while another commits); each
    // file is written and synced outside the set's lock.
    void Write(const std::filesystem::path& path, std::string_view bytes);
    void Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
    void Write(const std::filesystem::path& path, std::span<const std::string_view> pieces);
    void Write(const std::filesystem::path& path, const std::function<void(std::ostream&)>& writer);
    void Commit();

private:
    struct Staged {
        std::filesystem::path target;
        std::filesystem::path temporary;
    };
    std::mutex lock_;  // guards staged_ and identities_ while files are written
    std::vector<Staged> staged_;
    std::set<std::filesystem::path> identities_;  // of the staged targets, and those being written
    bool committed_ = false;
};
