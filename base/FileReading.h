#pragma once
// Reading input files with the checks every input needs: only regular files
// (a folder, a FIFO or a device such as /dev/zero is refused before it is
// read), and no more bytes than the largest file that input can be, so that a
// wrong path can neither block the program nor exhaust its memory.
//
// Errors raise EFileReadError: "Cannot read "<path>": <reason>".

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/Exceptions.h"

class EFileReadError : public Exception {
public:
    EFileReadError(const std::filesystem::path& path, const std::string& reason);
    const std::filesystem::path& Path() const { return path_; }
    // What is wrong, without the file's name (for callers with a message of their own).
    const std::string& Reason() const { return reason_; }

private:
    std::filesystem::path path_;
    std::string reason_;
};

// Throws EFileReadError unless path names an existing regular file (links
// followed) of at most maxSize bytes. Returns its size. Use it before opening
// a stream on a file that is read piecewise.
std::uintmax_t CheckRegularFile(const std::filesystem::path& path, std::uintmax_t maxSize);

// Reads the whole of a regular file of at most maxSize bytes. The checks are
// made on the opened file itself, so the path cannot be swapped in between,
// and a file that grows past maxSize while it is read is refused too.
std::string ReadRegularFile(const std::filesystem::path& path, std::uintmax_t maxSize);
