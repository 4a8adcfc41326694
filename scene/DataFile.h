#pragma once
// Opening data files for reading: every reader opens its files through
// CreateFileStream, which finds them in the data folders.

#include <cstdint>
#include <filesystem>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "base/FileReading.h"

// A file that cannot be opened: "Cannot open file "<name>": <reason>".
class EFileOpenError : public Exception {
public:
    EFileOpenError(const std::string& fileName, const std::string& reason);
};

// The largest data file opened unless the caller gives a limit of its own.
inline constexpr std::uintmax_t kMaxDataFileSize = 256ull << 20;

// Opens fileName for binary reading, from the first data folder that holds it
// (see LocateDataFile); raises EFileOpenError when the file cannot be opened, is not
// a regular file (a folder, a pipe, a device) or holds more than maxSize bytes.
std::unique_ptr<std::istream> CreateFileStream(const std::string& fileName, std::uintmax_t maxSize = kMaxDataFileSize);

// Where data files named by a relative path are looked for, in order. Empty
// (the default): such names are opened as given, against the working folder.
void SetDataFolders(std::vector<std::filesystem::path> folders);
const std::vector<std::filesystem::path>& DataFolders();

// A data file found in none of the data folders. The message names the file,
// every folder tried and the command that makes the data files.
class EDataFileNotFound : public EFileOpenError {
public:
    EDataFileNotFound(const std::string& fileName, const std::vector<std::filesystem::path>& folders);
};

// The path to open for a data file: an absolute name as it is, a relative one
// in the first data folder that has it. Every loader of data files goes
// through here (CreateFileStream and the picture loader do). Raises
// EDataFileNotFound when data folders are set and none has the file.
std::string LocateDataFile(const std::string& fileName);

// The regular file in folder named name with letter case ignored, as models
// made on other systems name the files beside them: the exact name first, else
// the first such name in sorted order. Nothing when there is none or the
// folder cannot be read.
std::optional<std::filesystem::path> FindFileIgnoringCase(const std::filesystem::path& folder, const std::string& name);
