// veldt-assets: makes the data files the program reads, from code.

#include "base/Exceptions.h"
#include "tools/assets/DataFile.h"

#include <CLI/CLI.hpp>

#include <exception>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Creates the output folder if needed; fails if it cannot be made or is not a folder.
void PrepareFolder(const std::filesystem::path& folder) {
    std::error_code error;
    if (std::filesystem::exists(folder, error) && !std::filesystem::is_directory(folder, error))
        throw Exception("The output path \"" + folder.string() + "\" is not a folder");
    std::filesystem::create_directories(folder, error);
    if (error) throw Exception("Cannot create the output folder \"" + folder.string() + "\": " + error.message());
}

std::vector<const DataFile*> SelectFiles(const std::vector<std::string>& names) {
    std::vector<const DataFile*> selected;
    if (names.empty()) {
        for (const DataFile& file : AllDataFiles()) selected.push_back(&file);
        return selected;
    }
    std::set<std::string> wanted(names.begin(), names.end());
    for (const DataFile& file : AllDataFiles()) {
        if (wanted.erase(file.FileName) > 0) selected.push_back(&file);
    }
    if (!wanted.empty()) {
        std::string message = "Unknown data file \"" + *wanted.begin() + "\"; known files:";
        for (const DataFile& file : AllDataFiles()) message += " \"" + file.FileName + "\"";
        throw Exception(message);
    }
    return selected;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "Makes the data files of Veldtrunner (textures, models, animation list) from code.\n"
        "The output is the same, byte for byte, on every run."};
    std::string output = ".";
    std::vector<std::string> only;
    bool list = false;
    app.add_option("-o,--output", output, "Folder to write the files into (created if missing)")
        ->type_name("FOLDER")
        ->capture_default_str();
    app.add_option("--only", only, "Write only this file (may be repeated)")->type_name("NAME");
    app.add_flag("--list", list, "List the files this tool makes and exit");
    CLI11_PARSE(app, argc, argv);

    try {
        if (list) {
            for (const DataFile& file : AllDataFiles()) std::cout << file.FileName << '\n';
            return 0;
        }
        const std::vector<const DataFile*> files = SelectFiles(only);
        PrepareFolder(output);
        for (const DataFile* file : files) {
            const std::vector<uint8_t> bytes = file->Make();
            WriteDataFile(output, file->FileName, bytes);
            std::cout << "wrote " << (std::filesystem::path(output) / file->FileName).string() << " (" << bytes.size()
                      << " bytes)\n";
        }
    } catch (const std::exception& error) {
        std::cerr << "veldt-assets: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
