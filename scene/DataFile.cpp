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

std::unique_ptr<std::istream> CreateFileStream(const std::string& fileName) {
    if (const TFileStreamSource& source = StreamSource()) {
        std::unique_ptr<std::istream> stream = source(fileName);
        if (!stream) throw EFileOpenError(fileName, "not found");
        return stream;
    }
    std::error_code error;
    if (std::filesystem::is_directory(fileName, error)) throw EFileOpenError(fileName, "it is a directory");
    errno = 0;
    auto stream = std::make_unique<std::ifstream>(fileName, std::ios::binary);
    if (!stream->is_open()) throw EFileOpenError(fileName, errno ? std::strerror(errno) : "it cannot be read");
    return stream;
}

void SetFileStreamSource(TFileStreamSource source) {
    StreamSource() = std::move(source);
}
