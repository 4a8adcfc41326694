/*
 * Loads a regular file whole into a string, or only checks it and gives its size, under a byte
 * limit set by the caller. Both entry points refuse an empty path and pass the file's status to
 * the same check of type and size; one gets that status by path, the other from the descriptor it
 * then reads through. A refused file or a failed open, stat or read is thrown as EFileReadError.
 */
#include "base/FileReading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace fs = std::filesystem;

EFileReadError::EFileReadError(const fs::path& path, const std::string& reason)
    : Exception("Cannot read \"" + path.string() + "\": " + reason), path_(path), reason_(reason) {}

namespace {

// Called once S_ISREG has failed, so the last return covers whatever type the tests before it do
// not name.
std::string KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a folder, not a file";
    if (S_ISFIFO(mode)) return "it is a pipe, not a regular file";
    if (S_ISSOCK(mode)) return "it is a socket, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a regular file";
    return "it is not a regular file";
}

std::string TooLarge(std::uintmax_t size, std::uintmax_t maxSize) {
    return "it holds " + std::to_string(size) + " bytes, more than the " + std::to_string(maxSize) +
           " this file can have";
}

// The checks shared by both entry points, on the file's status.
void CheckStatus(const fs::path& path, const struct stat& status, std::uintmax_t maxSize) {
    if (!S_ISREG(status.st_mode)) throw EFileReadError(path, KindOf(status.st_mode));
    // The type is tested first because st_size is a content length for a regular file but not for
    // a device or a pipe. A file of exactly maxSize bytes passes.
    const auto size = static_cast<std::uintmax_t>(status.st_size);
    if (size > maxSize) throw EFileReadError(path, TooLarge(size, maxSize));
}

// Owns an open descriptor and closes it on every way out, throws included. A copy would close the
// same number twice, perhaps after it was reused for another file.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    ~Descriptor() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return descriptor_; }

private:
    int descriptor_;
};

}  // namespace

std::uintmax_t CheckRegularFile(const fs::path& path, std::uintmax_t maxSize) {
    if (path.empty()) throw EFileReadError(path, "no file name given");
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) throw EFileReadError(path, std::strerror(errno));
    CheckStatus(path, status, maxSize);
    return static_cast<std::uintmax_t>(status.st_size);
}

std::string ReadRegularFile(const fs::path& path, std::uintmax_t maxSize) {
    if (path.empty()) throw EFileReadError(path, "no file name given");
    // Non-blocking, so that opening a FIFO returns at once and is refused by
    // the check below instead of waiting for a writer.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) throw EFileReadError(path, std::strerror(errno));
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) throw EFileReadError(path, std::strerror(errno));
    CheckStatus(path, status, maxSize);

    std::string bytes;
    // Only a first guess: files under /proc, for example, can report 0 and still yield bytes,
    // which the loop then finds.
    bytes.resize(static_cast<std::size_t>(status.st_size));
    std::size_t filled = 0;
    for (;;) {
        // A full buffer needs this one-byte probe, since a read of length 0 returns 0 and would
        // look like the end. With 10 bytes and maxSize 100, the probe after byte 10 normally ends
        // the loop; if it finds a byte, the buffer grows to min(100, 11 + 65536) = 100.
        if (filled == bytes.size()) {
            // The size fstat gave is read; look for more in case the file grew.
            char extra;
            const ssize_t more = ::read(file.get(), &extra, 1);
            if (more < 0 && errno == EINTR) continue;
            if (more < 0) throw EFileReadError(path, std::strerror(errno));
            if (more == 0) break;
            if (bytes.size() + 1 > maxSize)
                throw EFileReadError(path, "it grew past " + std::to_string(maxSize) + " bytes while it was read");
            bytes.push_back(extra);
            ++filled;
            // The cap keeps the buffer within maxSize, so the test above refuses the first byte
            // beyond it.
            bytes.resize(static_cast<std::size_t>(std::min<std::uintmax_t>(maxSize, bytes.size() + 65536)));
            continue;
        }
        const ssize_t got = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            // A signal came before any byte was transferred, so repeating the read loses nothing.
            if (errno == EINTR) continue;
            throw EFileReadError(path, std::strerror(errno));
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    // Cuts the unfilled tail, left when the buffer grew by more than arrived or the file shrank
    // after fstat.
    bytes.resize(filled);
    return bytes;
}
