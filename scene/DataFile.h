#pragma once
// Opening data files for reading. Readers open their files through
// CreateFileStream, so that a host can substitute its own stream source.

#include <functional>
#include <istream>
#include <memory>
#include <string>

#include "base/Exceptions.h"

// A file that cannot be opened: "Cannot open file "<name>": <reason>".
class EFileOpenError : public Exception {
public:
    EFileOpenError(const std::string& fileName, const std::string& reason);
};

// Opens fileName for binary reading, through the installed stream source if
// there is one; raises EFileOpenError when the file cannot be opened.
std::unique_ptr<std::istream> CreateFileStream(const std::string& fileName);

// Installs (or, with an empty function, removes) a stream source. It returns
// the stream for a name, or null for "no such file".
using TFileStreamSource = std::function<std::unique_ptr<std::istream>(const std::string& fileName)>;
void SetFileStreamSource(TFileStreamSource source);
