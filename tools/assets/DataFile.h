#pragma once
// The data files the program reads are made by generators: each generator
// unit offers one DataFile, and the asset tool writes every one of them.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct DataFile {
    std::string FileName;                        // name the program opens
    std::function<std::vector<uint8_t>()> Make;  // the file's bytes, the same on every call
};

// Every data file of the program, in the order they are written.
const std::vector<DataFile>& AllDataFiles();

// Writes bytes into folder/fileName through a temporary file in the same
// folder, so that a failed write never leaves a partial file under the final
// name. Throws Exception naming the path and the reason on failure.
void WriteDataFile(const std::filesystem::path& folder, const std::string& fileName, const std::vector<uint8_t>& bytes);
