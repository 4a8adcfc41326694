/*
 * Looks for a skin picture in the model's folder, ignoring case: first by the names given, in
 * their order, then by the model's own name. The folder is listed once and the lookups search that
 * sorted list, so the result does not depend on the order the file system returns.
 */
#include "game/SkinLookup.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>

namespace {

// Also the order of preference: with hero.png and hero.jpg present, the stem "hero" finds
// hero.png. Kept in lower case because the names compared are lowered.
constexpr std::array<const char*, 6> kPictureExtensions = {".pcx", ".png", ".jpg", ".jpeg", ".bmp", ".tga"};

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The last component of a name written with either kind of slash.
std::string LastComponent(const std::string& name) {
    const std::size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

bool IsPictureExtension(const std::string& lowerExtension) {
    return std::find(kPictureExtensions.begin(), kPictureExtensions.end(), lowerExtension) != kPictureExtensions.end();
}

}  // namespace

std::optional<std::filesystem::path> FindSkinBeside(const std::filesystem::path& model,
                                                    const std::vector<std::string>& skinNames) {
    // A bare file name has an empty parent path, which cannot be listed.
    const std::filesystem::path folder = model.has_parent_path() ? model.parent_path() : std::filesystem::path(".");
    std::vector<std::filesystem::path> files;
    // With an error code a folder that cannot be read ends the loop instead of throwing.
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        // Kept apart from error, so that one unreadable entry is skipped without ending the walk.
        std::error_code kindError;
        if (it->is_regular_file(kindError)) files.push_back(it->path());
    }
    // The same order on every file system.
    std::sort(files.begin(), files.end());

    const auto fileNamed = [&](const std::string& lowerName) -> std::optional<std::filesystem::path> {
        for (const auto& file : files)
            if (Lower(file.filename().string()) == lowerName) return file;
        return std::nullopt;
    };
    const auto pictureWithStem = [&](const std::string& lowerStem) -> std::optional<std::filesystem::path> {
        for (const char* extension : kPictureExtensions)
            if (auto file = fileNamed(lowerStem + extension)) return file;
        return std::nullopt;
    };

    for (const std::string& skinName : skinNames) {
        const std::string name = Lower(LastComponent(skinName));
        if (name.empty()) continue;
        // "models\Hero.PCX" is looked up as "hero.pcx". A file of that name that is no picture,
        // such as another model, is passed over.
        if (auto file = fileNamed(name); file && IsPictureExtension(Lower(file->extension().string()))) return file;
        // The same name in another format: "hero.pcx" can be met by hero.png.
        if (auto file = pictureWithStem(Lower(std::filesystem::path(name).stem().string()))) return file;
    }
    return pictureWithStem(Lower(model.stem().string()));
}
