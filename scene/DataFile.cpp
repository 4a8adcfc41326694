/*
 * Turns file names into open binary streams, searching a process-wide list of folders.
 * CreateFileStream resolves the name through LocateDataFile, has the file's kind and size checked,
 * and only then opens it. SetDataFolders replaces the list that later lookups walk, so it has to
 * run before them. FindFileIgnoringCase does not use the list and scans just the folder it is
 * given.
 */
#include "scene/DataFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// A function-local static is built on first use, so the list is ready even for a call made during
// another file's static initialisation.
std::vector<std::filesystem::path>& Folders() {
    static std::vector<std::filesystem::path> folders;
    return folders;
}

std::string Quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

std::string NotFoundReason(const std::vector<std::filesystem::path>& folders) {
    std::string reason = "it is in none of the data folders (looked in ";
    for (std::size_t i = 0; i < folders.size(); ++i) reason += (i ? ", " : "") + Quoted(folders[i]);
    // The last folder is the one the program's data belongs in: the build's or the installation's.
    const std::string target = folders.empty() ? std::string("DIR") : folders.back().string();
    return reason + "); make the data files with \"veldt-assets --output " + target + "\"";
}

}  // namespace

EFileOpenError::EFileOpenError(const std::string& fileName, const std::string& reason)
    : Exception("Cannot open file \"" + fileName + "\": " + reason) {}

EDataFileNotFound::EDataFileNotFound(const std::string& fileName, const std::vector<std::filesystem::path>& folders)
    : EFileOpenError(fileName, NotFoundReason(folders)) {}

void SetDataFolders(std::vector<std::filesystem::path> folders) { Folders() = std::move(folders); }

const std::vector<std::filesystem::path>& DataFolders() { return Folders(); }

std::string LocateDataFile(const std::string& fileName) {
    const std::filesystem::path name(fileName);
    // Names returned here are not tested for existence; CreateFileStream reports a missing one
    // later.
    if (Folders().empty() || name.is_absolute()) return fileName;
    for (const std::filesystem::path& folder : Folders()) {
        std::error_code error;
        const std::filesystem::path candidate = folder / name;
        // With the error_code overload, a folder that cannot be examined counts as a miss instead
        // of throwing, and the search moves on to the next.
        if (std::filesystem::exists(candidate, error)) return candidate.string();
    }
    throw EDataFileNotFound(fileName, Folders());
}

std::unique_ptr<std::istream> CreateFileStream(const std::string& givenName, std::uintmax_t maxSize) {
    const std::string fileName = LocateDataFile(givenName);
    // Checked before the open, which would wait for ever on a pipe.
    try {
        CheckRegularFile(fileName, maxSize);
    } catch (const EFileReadError& error) {
        throw EFileOpenError(fileName, error.Reason());
    }
    // Cleared so that a nonzero value after a failed open does not stem from an earlier call. The
    // stream need not set errno, hence the fallback text.
    errno = 0;
    auto stream = std::make_unique<std::ifstream>(fileName, std::ios::binary);
    if (!stream->is_open()) throw EFileOpenError(fileName, errno ? std::strerror(errno) : "it cannot be read");
    return stream;
}

std::optional<std::filesystem::path> FindFileIgnoringCase(const std::filesystem::path& folder,
                                                          const std::string& name) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF, which a plain char can hold for non-ASCII bytes.
    const auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    };
    const std::string wanted = lower(name);
    std::optional<std::filesystem::path> found;
    std::error_code error;
    // A read error part way ends the loop without throwing, and the best match so far is still
    // returned.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code kindError;
        if (!it->is_regular_file(kindError)) continue;
        const std::string fileName = it->path().filename().string();
        if (fileName == name) return it->path();
        // Directory order is unspecified, so the smallest path is kept: for "skin.bmp", "SKIN.BMP"
        // beats "Skin.bmp" because K sorts before k.
        if (lower(fileName) == wanted && (!found || it->path() < *found)) found = it->path();
    }
    return found;
}
