// veldt-assets: makes the data files the program reads, from code.

#include "base/Exceptions.h"
#include "base/StandardDescriptors.h"
#include "base/ToolSignalEnding.h"
#include "tools/assets/DataFile.h"

#include <CLI/CLI.hpp>

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Creates the output folder if needed; fails if it cannot be made or is not a folder.
void PrepareFolder(const std::filesystem::path& folder) {
    std::error_code error;
    // Errors of these two queries are not looked at: a path that cannot be examined counts as
    // missing here, and create_directories then reports what is wrong.
    if (std::filesystem::exists(folder, error) && !std::filesystem::is_directory(folder, error))
        throw Exception("The output path \"" + folder.string() + "\" is not a folder");
    std::filesystem::create_directories(folder, error);
    // Only the error code tells failure: create_directories also returns false for a folder that
    // is already there, which is fine here.
    if (error) throw Exception("Cannot create the output folder \"" + folder.string() + "\": " + error.message());
}

// Returns the files in the order of AllDataFiles, whatever the order of names; no names means all
// files. The pointers refer to that list's own elements, so it must outlive the result.
std::vector<const DataFile*> SelectFiles(const std::vector<std::string>& names) {
    std::vector<const DataFile*> selected;
    if (names.empty()) {
        for (const DataFile& file : AllDataFiles()) selected.push_back(&file);
        return selected;
    }
    // As a set, a name given twice counts once, so its file is written once.
    std::set<std::string> wanted(names.begin(), names.end());
    for (const DataFile& file : AllDataFiles()) {
        // erase returns 1 for a wanted name and takes it out, so what remains after the loop
        // matches no known file. With "a" and "x" wanted and only "a" known, "x" is left and is
        // named in the error.
        if (wanted.erase(file.FileName) > 0) selected.push_back(&file);
    }
    if (!wanted.empty()) {
        std::string message = "Unknown data file \"" + *wanted.begin() + "\"; known files:";
        for (const DataFile& file : AllDataFiles()) message += " \"" + file.FileName + "\"";
        throw Exception(message);
    }
    return selected;
}

// True if path is a regular file holding exactly bytes; false if it is
// missing, differs or cannot be read (it is then written again).
bool HoldsExactly(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    const auto size = std::filesystem::file_size(path, error);
    // A different size settles it without reading the contents.
    if (error || size != bytes.size()) return false;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> held(bytes.size());
    // Also fails if the file could not be opened, since the stream is then already in a failed
    // state.
    if (!in.read(reinterpret_cast<char*>(held.data()), static_cast<std::streamsize>(held.size()))) return false;
    return held == bytes;
}

}  // namespace

int main(int argc, char** argv) {
    OpenClosedStandardDescriptors();
    EndOnSignalsWithoutLeftovers("veldt-assets");
    CLI::App app{
        "Makes the data files of Veldtrunner (textures, models, animation list) from code.\n"
        "The output is the same, byte for byte, on every run; files that already hold it are left untouched."};
    std::string output = ".";
    std::vector<std::string> only;
    bool list = false;
    bool force = false;
    app.add_option("-o,--output", output, "Folder to write the files into (created if missing)")
        ->type_name("FOLDER")
        ->capture_default_str();
    app.add_option("--only", only, "Write only this file (may be repeated)")->type_name("NAME");
    app.add_flag("--list", list, "List the files this tool makes and exit");
    app.add_flag("--force", force,
                 "Write every file; without it a file that already holds exactly these bytes is left as it is");
    std::string footer = "Files it writes:";
    for (const DataFile& file : AllDataFiles()) footer += "\n  " + file.FileName;
    app.footer(footer);
    // Returns from main on a bad command line and after printing the help.
    CLI11_PARSE(app, argc, argv);

    try {
        // Comes before the selection, so it lists all files even with --only and creates no
        // folder.
        if (list) {
            for (const DataFile& file : AllDataFiles()) std::cout << file.FileName << '\n';
            return 0;
        }
        // Names are checked before the folder is made, so a mistyped --only leaves nothing on
        // disk.
        const std::vector<const DataFile*> files = SelectFiles(only);
        PrepareFolder(output);
        for (const DataFile* file : files) {
            // Made even for a file that is then kept, because the comparison needs the bytes.
            const std::vector<uint8_t> bytes = file->Make();
            const std::filesystem::path path = std::filesystem::path(output) / file->FileName;
            if (!force && HoldsExactly(path, bytes)) {
                std::cout << "kept " << path.string() << " (" << bytes.size() << " bytes, already up to date)\n";
                continue;
            }
            // An exception here ends the run, but files written earlier in the loop stay; the next
            // run without --force finds them up to date.
            WriteDataFile(output, file->FileName, bytes);
            std::cout << "wrote " << path.string() << " (" << bytes.size() << " bytes)\n";
        }
    } catch (const std::exception& error) {
        std::cerr << "veldt-assets: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
