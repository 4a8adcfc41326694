#pragma once
// Where the program looks for its data files.

#include <filesystem>
#include <vector>

// The folders searched, in order. With a --data folder, that folder alone.
// Otherwise the working folder, then the data folder the program belongs to:
// "data" in the build tree when the executable lies in a build (the folder
// above it holds CMakeCache.txt), else "share/veldtrunner" beside the
// installation's "bin". Throws Exception when the --data folder is not a folder.
std::vector<std::filesystem::path> ProgramDataFolders(const std::filesystem::path& dataOption,
                                                      const std::filesystem::path& executableFolder,
                                                      const std::filesystem::path& workingFolder);
