#include "scene/DataFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

TFileStreamSource& StreamSource() {
    static TFileStreamSource source;
    return source;
}

}  // namespace

EFileOpenError::EFileOpenError(const std::string& fileName, const std::string& reason)
    : Exception("Cannot open file \"" + fileName + "\": " + reason) {}

std::unique_ptr<std::istream> CreateFileStream(const std::string& fileName, std::uintmax_t maxSize) {
    if (const TFileStreamSource& source = StreamSource()) {
        std::unique_ptr<std::istream> stream = source(fileName);
        if (!stream) throw EFileOpenError(fileName, "not found");
        return stream;
    }
    // Checked before the open, which would wait for ever on a pipe.
    try {
        CheckRegularFile(fileName, maxSize);
    } catch (const EFileReadError& error) {
        throw EFileOpenError(fileName, error.Reason());
    }
    errno = 0;
    auto stream = std::make_unique<std::ifstream>(fileName, std::ios::binary);
    if (!stream->is_open()) throw EFileOpenError(fileName, errno ? std::strerror(errno) : "it cannot be read");
    return stream;
}

void SetFileStreamSource(TFileStreamSource source) {
    StreamSource() = std::move(source);
}
