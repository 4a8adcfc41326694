/*
 * Builds the search list from the paths alone, apart from two disk queries whose system errors
 * count as "no" instead of throwing.
 */
#include "app/DataFolders.h"

#include "base/Exceptions.h"

#include <system_error>

namespace fs = std::filesystem;

std::vector<fs::path> ProgramDataFolders(const fs::path& dataOption, const fs::path& executableFolder,
                                         const fs::path& workingFolder) {
    if (!dataOption.empty()) {
        const fs::path folder = fs::absolute(dataOption);
        std::error_code error;
        if (!fs::is_directory(folder, error)) throw Exception("--data \"" + dataOption.string() + "\" is not a folder");
        return {folder.lexically_normal()};
    }
    // For "/opt/x/bin" this is "/opt/x", giving "/opt/x/share/veldtrunner"; with a trailing slash,
    // parent_path would only strip the slash.
    const fs::path above = executableFolder.parent_path();
    std::error_code error;
    const bool inBuildTree = fs::exists(above / "CMakeCache.txt", error);
    const fs::path own = inBuildTree ? above / "data" : above / "share" / "veldtrunner";
    return {workingFolder, own.lexically_normal()};
}
