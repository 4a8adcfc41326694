#include "base/FileWriting.h"

#include "base/Leftovers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

EFileWriteError::EFileWriteError(const fs::path& path, const std::string& reason)
    : Exception("Cannot write \"" + path.string() + "\": " + reason), path_(path), reason_(reason) {}

namespace {

std::string ErrnoText(int error) { return std::strerror(error); }

fs::path FolderOf(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : fs::path("."); }

// A closing file descriptor; the path is removed too unless Keep is called.
class TemporaryFile {
public:
    TemporaryFile(const fs::path& target) : target_(target) {
        static std::atomic<unsigned> counter{0};
        // Hidden, and named after the target so that a left-over (after a
        // power cut) says where it came from.
        const std::string base = "." + target.filename().string() + "." + std::to_string(getpid()) + ".";
        for (int attempt = 0; attempt < 100; ++attempt) {
            path_ = FolderOf(target) / (base + std::to_string(counter++) + ".tmp");
            descriptor_ = CreateListedTemporary(path_);
            if (descriptor_ >= 0) return;
            if (errno != EEXIST) break;
        }
        const int error = errno;
        path_.clear();
        throw EFileWriteError(target, ErrnoText(error));
    }
    ~TemporaryFile() {
        if (descriptor_ >= 0) ::close(descriptor_);
        if (!path_.empty()) Remove(path_);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    void WriteAll(std::span<const std::string_view> pieces) {
        for (const std::string_view bytes : pieces) {
            const char* data = bytes.data();
            std::size_t left = bytes.size();
            while (left > 0) {
                const ssize_t written = ::write(descriptor_, data, left);
                if (written < 0) {
                    if (errno == EINTR) continue;
                    Fail(errno);
                }
                data += written;
                left -= static_cast<std::size_t>(written);
            }
        }
        // A full disk may only show at the flush or the close.
        if (::fsync(descriptor_) != 0 && errno != EINVAL && errno != EROFS) Fail(errno);
        const int descriptor = descriptor_;
        descriptor_ = -1;
        if (::close(descriptor) != 0 && errno != EINTR) Fail(errno);
    }

    // Removes a temporary file that is no longer needed.
    static void Remove(const fs::path& path) {
        ::unlink(path.c_str());
        UnlistTemporary(path);
    }

    // Gives up ownership of the file: it is no longer removed (but stays
    // listed for a signal's clean-up until it is renamed or removed).
    fs::path Keep() {
        fs::path path = std::move(path_);
        path_.clear();
        return path;
    }

private:
    [[noreturn]] void Fail(int error) { throw EFileWriteError(target_, ErrnoText(error)); }

    fs::path target_;
    fs::path path_;
    int descriptor_ = -1;
};

// What exists at path must be a regular file (or nothing): a device, a pipe
// or a socket would be replaced by the rename instead of written to.
void CheckNotAFolder(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (fs::is_directory(status)) throw EFileWriteError(path, "it is a folder");
    if (fs::exists(status) && !fs::is_regular_file(status))
        throw EFileWriteError(path, "it is a device, a pipe or a socket, not a regular file");
}

// A link is followed, so that the file it names is replaced and the link stays.
fs::path Resolved(const fs::path& path) {
    std::error_code error;
    if (!fs::is_symlink(path, error)) return path;
    const fs::path target = fs::canonical(path, error);
    return error ? path : target;
}

// Writes the pieces to a new temporary file beside path and returns its name.
fs::path WriteTemporary(const fs::path& path, std::span<const std::string_view> pieces) {
    if (path.empty() || !path.has_filename()) throw EFileWriteError(path, "no file name given");
    CheckNotAFolder(path);
    TemporaryFile temporary(Resolved(path));
    temporary.WriteAll(pieces);
    return temporary.Keep();
}

void SyncFolder(const fs::path& folder) {
    // Makes the renames into it durable; not every file system allows it,
    // and the data is already safe, so a failure here is not an error.
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    ::fsync(descriptor);
    ::close(descriptor);
}

// Renames the temporary file from into place at to, or removes it.
void RenameOrThrow(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        const int error = errno;
        TemporaryFile::Remove(from);
        throw EFileWriteError(to, error == EISDIR ? "it is a folder" : ErrnoText(error));
    }
    UnlistTemporary(from);
}

std::string Gathered(const std::function<void(std::ostream&)>& writer) {
    std::ostringstream stream;
    writer(stream);
    return std::move(stream).str();
}

std::string_view View(const std::vector<uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The key under which two spellings of one file compare equal.
fs::path Identity(const fs::path& path) {
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(path, error);
    if (error) canonical = fs::absolute(path, error).lexically_normal();
    return canonical;
}

}  // namespace

void WriteFileAtomically(const fs::path& path, std::span<const std::string_view> pieces) {
    const fs::path temporary = WriteTemporary(path, pieces);
    const fs::path target = Resolved(path);
    RenameOrThrow(temporary, target);
    SyncFolder(FolderOf(target));
}

void WriteFileAtomically(const fs::path& path, std::string_view bytes) {
    WriteFileAtomically(path, std::span<const std::string_view>(&bytes, 1));
}

void WriteFileAtomically(const fs::path& path, const std::vector<uint8_t>& bytes) {
    WriteFileAtomically(path, View(bytes));
}

void WriteFileAtomically(const fs::path& path, const std::function<void(std::ostream&)>& writer) {
    WriteFileAtomically(path, Gathered(writer));
}

namespace {

// CheckOutputPath, where a folder in foldersMade (identities) counts as existing.
void CheckOutputPathIn(const fs::path& path, const std::set<fs::path>& foldersMade) {
    if (path.empty() || !path.has_filename()) throw EFileWriteError(path, "no file name given");
    CheckNotAFolder(path);
    const fs::path folder = FolderOf(path);
    std::error_code error;
    if (!fs::is_directory(folder, error) && !foldersMade.contains(Identity(folder)))
        throw EFileWriteError(path, "the folder \"" + folder.string() + "\" does not exist");
}

}  // namespace

void CheckOutputPath(const fs::path& path) { CheckOutputPathIn(path, {}); }

void CheckOutputPaths(const std::vector<fs::path>& paths, const std::vector<fs::path>& foldersMade) {
    std::set<fs::path> made;
    for (const fs::path& folder : foldersMade) made.insert(Identity(folder));
    std::set<fs::path> seen;
    for (const fs::path& path : paths) {
        CheckOutputPathIn(path, made);
        if (!seen.insert(Identity(path)).second) throw EFileWriteError(path, "the same file is given for two outputs");
    }
}

AtomicFileSet::~AtomicFileSet() {
    if (committed_) return;
    for (const Staged& staged : staged_) TemporaryFile::Remove(staged.temporary);
}

void AtomicFileSet::Write(const fs::path& path, std::string_view bytes) {
    Write(path, std::span<const std::string_view>(&bytes, 1));
}

void AtomicFileSet::Write(const fs::path& path, std::span<const std::string_view> pieces) {
    if (committed_) throw EFileWriteError(path, "the outputs are already complete");
    const fs::path identity = Identity(path);
    {
        std::lock_guard guard(lock_);
        if (!identities_.insert(identity).second) throw EFileWriteError(path, "the same file is given for two outputs");
    }
    fs::path temporary;
    try {
        temporary = WriteTemporary(path, pieces);
    } catch (...) {
        std::lock_guard guard(lock_);
        identities_.erase(identity);
        throw;
    }
    fs::path target = Resolved(path);
    std::lock_guard guard(lock_);
    staged_.push_back({std::move(target), std::move(temporary)});
}

void AtomicFileSet::Write(const fs::path& path, const std::vector<uint8_t>& bytes) { Write(path, View(bytes)); }

void AtomicFileSet::Write(const fs::path& path, const std::function<void(std::ostream&)>& writer) {
    Write(path, Gathered(writer));
}

void AtomicFileSet::Commit() {
    if (committed_) return;
    // A signal's clean-up waits until every target is replaced or none is.
    const auto holdOff = HoldOffLeftoverRemoval();
    // Each target that exists is kept under a second name (a hard link, so
    // nothing is copied) until every rename has succeeded; a failed rename
    // then puts the earlier targets back.
    struct Done {
        fs::path target;
        fs::path backup;  // empty: the target did not exist before
    };
    std::vector<Done> done;
    auto rollBack = [&] {
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            if (it->backup.empty()) ::unlink(it->target.c_str());
            else ::rename(it->backup.c_str(), it->target.c_str());
        }
        for (const Staged& staged : staged_) TemporaryFile::Remove(staged.temporary);
        staged_.clear();
        identities_.clear();
    };
    for (const Staged& staged : staged_) {
        const fs::path target = staged.target;  // rollBack clears staged_
        fs::path backup;
        std::error_code ignored;
        if (fs::is_directory(target, ignored)) {
            rollBack();
            throw EFileWriteError(target, "it is a folder");
        }
        if (staged_.size() > 1) {
            backup = staged.temporary;
            backup += ".old";
            if (::link(staged.target.c_str(), backup.c_str()) != 0) {
                const int error = errno;
                backup.clear();
                if (error != ENOENT) {
                    rollBack();
                    throw EFileWriteError(target, ErrnoText(error));
                }
            }
        }
        if (::rename(staged.temporary.c_str(), staged.target.c_str()) != 0) {
            const int error = errno;
            if (!backup.empty()) ::unlink(backup.c_str());
            rollBack();
            throw EFileWriteError(target, error == EISDIR ? "it is a folder" : ErrnoText(error));
        }
        UnlistTemporary(staged.temporary);
        done.push_back({staged.target, std::move(backup)});
    }
    std::set<fs::path> folders;
    for (const Done& d : done) {
        if (!d.backup.empty()) ::unlink(d.backup.c_str());
        folders.insert(FolderOf(d.target));
    }
    // One sync of a folder makes all the renames in it durable.
    for (const fs::path& folder : folders) SyncFolder(folder);
    committed_ = true;
}
