#pragma once
// Opening data files for reading. Readers open their files through
// CreateFileStream, so that a host can substitute its own stream source.

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <string>

#include "base/Exceptions.h"
#include "base/FileReading.h"

// A file that cannot be opened: "Cannot open file "<name>": <reason>".
class EFileOpenError : public Exception {
public:
    EFileOpenError(const std::string& fileName, const std::string& reason);
};

// The largest data file opened unless the caller gives a limit of its own.
inline constexpr std::uintmax_t kMaxDataFileSize = 256ull << 20;

// Opens fileName for binary reading, through the installed stream source if
// there is one; raises EFileOpenError when the file cannot be opened, is not
// a regular file (a folder, a pipe, a device) or holds more than maxSize bytes.
std::unique_ptr<std::istream> CreateFileStream(const std::string& fileName,
                                               std::uintmax_t maxSize = kMaxDataFileSize);

// Installs (or, with an empty function, removes) a stream source. It returns
// the stream for a name, or null for "no such file".
using TFileStreamSource = std::function<std::unique_ptr<std::istream>(const std::string& fileName)>;
void SetFileStreamSource(TFileStreamSource source);
