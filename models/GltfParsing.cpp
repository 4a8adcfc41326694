/*
 * Parses glTF, as JSON text or as a binary container, into a tinygltf model while controlling
 * which files the library can open. ParseGltf checks the container, then hands tinygltf a set of
 * file callbacks that share one FileAccess on its stack. The callbacks map each path back to its
 * URI, vet it and note the first refusal there, and ParseGltf reports that ahead of the library's
 * own error. UriRefusal judges the text of a URI alone, while InsideFolder resolves links on disk;
 * a file is read only after both.
 */
#include "models/GltfParsing.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <system_error>
#include <vector>

#include "base/FileReading.h"
#include "models/GLVectorFileObjects.h"
#include "scene/Picture.h"

namespace fs = std::filesystem;

namespace {

// What tinygltf may reach through its file callbacks: files under folder,
// which it names as base followed by the URI.
struct FileAccess {
    fs::path folder;
    // Ends in a slash, so that cutting it off leaves the bare URI: "cars/a.bin" with base "cars/"
    // gives "a.bin".
    std::string base;
    std::string refusal;  // the first URI refused, and why
};

std::string FirstLine(const std::string& text) {
    const std::string line = text.substr(0, text.find('\n'));
    return line.size() > 200 ? line.substr(0, 200) + "..." : line;
}

// Both paths are resolved through their links first; a path that cannot be resolved counts as
// outside.
bool InsideFolder(const fs::path& folder, const fs::path& file) {
    std::error_code error;
    const fs::path root = fs::weakly_canonical(folder, error);
    if (error) return false;
    const fs::path target = fs::weakly_canonical(file, error);
    if (error) return false;
    // Compared part by part, not as text, so that "/models/car2" does not pass as lying inside
    // "/models/car". The file is inside when all of root's parts were matched.
    const auto [end, unused] = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
    (void)unused;
    return end == root.end();
}

// The URI a path of tinygltf's stands for, or empty when the path is not one
// of ours (tinygltf also looks in the working folder: never).
std::string UriOf(const FileAccess& access, const std::string& path) {
    if (path.size() <= access.base.size() || path.compare(0, access.base.size(), access.base) != 0) return {};
    return path.substr(access.base.size());
}

bool FileExists(const std::string& path, void* user) {
    auto& access = *static_cast<FileAccess*>(user);
    const std::string uri = UriOf(access, path);
    if (uri.empty()) return false;
    const std::string refusal = UriRefusal(uri);
    if (!refusal.empty()) {
        // The callback can only answer yes or no, so the reason is kept here for ParseGltf. Later
        // refusals do not overwrite the first.
        if (access.refusal.empty()) access.refusal = "the URI " + QuotedExcerpt(uri) + " " + refusal;
        return false;
    }
    std::error_code error;
    return fs::exists(access.folder / uri, error);
}

// Expands nothing: a changed path might no longer begin with base, and UriOf would then not
// recognise it.
std::string SamePath(const std::string& path, void*) { return path; }

bool ReadWholeFile(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user) {
    auto& access = *static_cast<FileAccess*>(user);
    const std::string uri = UriOf(access, path);
    // The URI is vetted again so that reading does not rely on FileExists having been called for
    // the same path.
    if (uri.empty() || !UriRefusal(uri).empty()) return false;
    const fs::path file = access.folder / uri;
    // A link inside the folder must not lead out of it.
    if (!InsideFolder(access.folder, file)) {
        if (access.refusal.empty())
            access.refusal = "the URI " + QuotedExcerpt(uri) + " leads out of the model's folder";
        return false;
    }
    try {
        const std::string bytes = ReadRegularFile(file, kMaxGltfFileSize);
        out->assign(bytes.begin(), bytes.end());
        return true;
    } catch (const EFileReadError& error) {
        if (err) *err = error.Reason();
        return false;
    }
}

bool WriteNothing(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
    if (err) *err = "writing is not allowed";
    return false;
}

// Keeps a picture's encoded bytes for the project's own readers. A picture in
// a buffer view is read later from the checked view: tinygltf hands over its
// bytes before anyone has checked the view against its buffer.
bool KeepPictureBytes(tinygltf::Image* image, const int, std::string* err, std::string*, int, int,
                      const unsigned char* bytes, int size, void*) {
    if (image->bufferView >= 0) return true;
    if (size < 0 || static_cast<std::uintmax_t>(size) > kMaxPictureFileSize) {
        if (err) *err += "a picture of " + std::to_string(size) + " bytes is larger than pictures may be\n";
        return false;
    }
    image->image.assign(bytes, bytes + size);
    // Tells tinygltf that the image holds encoded bytes, not decoded pixels.
    image->as_is = true;
    return true;
}

// The caller must make sure that 4 bytes exist from at onwards; memcpy allows any alignment.
std::uint32_t Word(const std::string& bytes, std::size_t at) {
    std::uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// The binary container's header and chunks, checked against the file's size
// before tinygltf reads them.
void CheckGlbContainer(const std::string& bytes) {
    // 20 bytes are the 12 of the file header plus the 8 of the first chunk's header, so the words
    // read below exist.
    if (bytes.size() < 20 || bytes.compare(0, 4, "glTF") != 0)
        throw EInvalidModelData("not a binary glTF file (it does not begin with \"glTF\")");
    if (Word(bytes, 4) != 2)
        throw EInvalidModelData("binary glTF version " + std::to_string(Word(bytes, 4)) + ", not 2");
    // Must match exactly: a truncated file and one with bytes after the container are both
    // refused.
    if (Word(bytes, 8) != bytes.size())
        throw EInvalidModelData("the header gives a length of " + std::to_string(Word(bytes, 8)) +
                                " bytes, the file holds " + std::to_string(bytes.size()));
    std::size_t at = 12;
    for (int chunk = 0; at < bytes.size(); ++chunk) {
        if (bytes.size() - at < 8) throw EInvalidModelData("chunk " + std::to_string(chunk) + " ends early");
        const std::uint32_t length = Word(bytes, at), type = Word(bytes, at + 4);
        // At least 8 bytes remain here, so the subtraction cannot wrap.
        if (length > bytes.size() - at - 8)
            throw EInvalidModelData("chunk " + std::to_string(chunk) + " of " + std::to_string(length) +
                                    " bytes runs past the end of the file");
        if (chunk == 0 && type != 0x4E4F534Au) throw EInvalidModelData("the first chunk is not JSON");
        // Cannot wrap in 32 bits, since the chunk fits in a file whose size equals a 32-bit header
        // word. A first chunk of 100 bytes puts the next at 12 + 8 + 100 = 120.
        at += 8 + length;
    }
}

}  // namespace

// Returns the end of a sentence that the callbacks begin with the quoted URI, or an empty string
// when the URI is acceptable.
std::string UriRefusal(const std::string& uri) {
    if (uri.empty()) return "is empty";
    if (uri.find('\0') != std::string::npos) return "holds a NUL character";
    if (uri.front() == '/' || uri.front() == '\\') return "is an absolute path";
    const std::size_t colon = uri.find(':');
    if (colon != std::string::npos && colon < uri.find_first_of("/\\"))
        return "has a scheme or drive (only data: URIs and files beside the model are read)";
    std::size_t start = 0;
    while (start <= uri.size()) {
        const std::size_t end = std::min(uri.find_first_of("/\\", start), uri.size());
        // Only a whole part equal to ".." is refused, so "..a" passes, but "a/../b.bin" does not,
        // even though it would end up inside the folder.
        if (uri.compare(start, end - start, "..") == 0) return "leads out of the model's folder (\"..\")";
        start = end + 1;
    }
    return {};
}

tinygltf::Model ParseGltf(const std::string& bytes, bool binary, const fs::path& folder) {
    if (binary) CheckGlbContainer(bytes);
    // tinygltf takes the length as an unsigned int, so a larger size would be cut short by the
    // cast below.
    if (bytes.size() > std::numeric_limits<unsigned int>::max())
        throw EInvalidModelData("the file is larger than a glTF file may be");

    FileAccess access;
    // An empty folder becomes ".", which also keeps baseDir non-empty for the call to back().
    access.folder = folder.empty() ? fs::path(".") : folder;
    const std::string baseDir = access.folder.string();
    access.base = baseDir.back() == '/' ? baseDir : baseDir + "/";

    tinygltf::TinyGLTF parser;
    parser.SetFsCallbacks({&FileExists, &SamePath, &ReadWholeFile, &WriteNothing, &access});
    parser.SetImageLoader(&KeepPictureBytes, nullptr);
    tinygltf::Model model;
    std::string err, warn;
    bool parsed = false;
    try {
        const auto length = static_cast<unsigned int>(bytes.size());
        parsed = binary
                     ? parser.LoadBinaryFromMemory(
                           &model, &err, &warn, reinterpret_cast<const unsigned char*>(bytes.data()), length, baseDir)
                     : parser.LoadASCIIFromString(&model, &err, &warn, bytes.data(), length, baseDir);
    } catch (const std::bad_alloc&) {
        // Caught apart from the handler below, which would otherwise report running out of memory
        // as a fault in the file.
        throw;
    } catch (const std::exception& error) {
        throw EInvalidModelData(std::string("not a valid glTF file: ") + error.what());
    }
    // Comes before the test of parsed, so a refused URI fails the load even when tinygltf itself
    // reports success.
    if (!access.refusal.empty()) throw EInvalidModelData(access.refusal);
    if (!parsed) throw EInvalidModelData("not a valid glTF file: " + FirstLine(err.empty() ? warn : err));
    return model;
}
