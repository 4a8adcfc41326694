/*
 * Takes the heightmap options from the command line in two stages. AddHeightmapOptions registers
 * them, and its callbacks turn the size and range into options.Read while CLI11 parses.
 * CheckHeightmapOptions has to run after the parse, because it judges combinations by how often
 * each option was given. A malformed size is thrown as CLI11's ValidationError, a bad combination
 * as the program's own Exception.
 */
#include "landscape/options/HeightmapOptions.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <vector>

#include "base/Exceptions.h"

namespace {

// The options that shape the random relief; a heightmap is taken as it stands.
constexpr const char* kReliefOptions[] = {
    "--depth",
    "--amplitude",
    "--roughness",
    "--primer-landscape",
    "--erosion-by-rain",
    "--rain-erosion-rate",
    "--rain-deposit-rate",
    "--erosion-by-life",
    "--life-centre-weight",
    "--erosion-by-sea",
    "--sea-erosion-band",
    "--terraces",
    "--terrace-count",
    "--sea",
    "--sea-transparency",
};

// "N" (a square) or "WxH".
std::optional<tHeightmapSize> ParseSize(const std::string& text) {
    // from_chars may stop early, so end == last is what refuses "12a". It accepts neither a
    // leading space nor a plus sign, and reports a number too large for int as an error.
    auto number = [](const char* first, const char* last, int& value) {
        const auto [end, error] = std::from_chars(first, last, value);
        return error == std::errc() && end == last && first != last;
    };
    const char* begin = text.data();
    const char* end = begin + text.size();
    // "513x257" splits at index 3 into 513 and 257. A second cross, as in "5x5x5", stays in the
    // height's text and fails there.
    const std::size_t cross = text.find_first_of("xX");
    tHeightmapSize size;
    if (cross == std::string::npos) {
        if (!number(begin, end, size.Width)) return std::nullopt;
        size.Height = size.Width;
    } else if (!number(begin, begin + cross, size.Width) || !number(begin + cross + 1, end, size.Height)) {
        return std::nullopt;
    }
    // Zero and negative numbers parse without error, so they are refused here.
    if (size.Width < 1 || size.Height < 1) return std::nullopt;
    return size;
}

}  // namespace

void AddHeightmapOptions(CLI::App& app, tHeightmapOptions& options, const std::string& fileOption,
                         const std::string& fileHelp) {
    app.add_option(fileOption, options.File, fileHelp)->type_name("FILE");
    // The callbacks hold options by reference, so it must outlive the parsing of app.
    app.add_option_function<std::string>(
           "--heightmap-size",
           [&options](const std::string& text) {
               options.Read.Size = ParseSize(text);
               if (!options.Read.Size)
                   throw CLI::ValidationError(
                       "--heightmap-size",
                       "needs a side N or a size WxH of whole numbers of at least 1, not \"" + text + "\"");
           },
           "The samples of a raw heightmap: N for N x N, or WxH (W along x, rows of W samples). Without it, the "
           "size comes from the JSON veldt-landscape --json wrote beside the file (same name, .json)")
        ->type_name("N|WxH");
    app.add_option_function<std::vector<float>>(
           "--height-range",
           [&options](const std::vector<float>& range) {
               // Both indexes exist because expected(2) below makes CLI11 demand two values.
               options.Read.Range = {range[0], range[1]};
           },
           "The heights, in map units (128 per height unit), that the heightmap's lowest and highest sample "
           "values stand for: black and white of a picture (0 and 255 or 65535), or the lowest and highest height "
           "of a float file. Default: for integer samples the whole tile range -32768 32767, or the MinHeight and "
           "MaxHeight of the JSON beside the file; float samples as they stand")
        ->expected(2)
        ->type_name("LOW HIGH");
}

void CheckHeightmapOptions(const CLI::App& app, const tHeightmapOptions& options, const std::string& fileOption,
                           LandscapeSettings& settings) {
    if (options.File.empty()) {
        for (const char* option : {"--heightmap-size", "--height-range"})
            if (app.count(option) > 0) throw Exception(std::string(option) + " needs " + fileOption);
        return;
    }
    if (options.Read.Range) CheckHeightRange(*options.Read.Range);
    // CLI11's count throws for a name the app does not know, so every entry of kReliefOptions must
    // be registered with app before this runs. A switch and its negated name are one option, so
    // giving the negated form counts as well.
    for (const char* option : kReliefOptions) {
        if (app.count(option) > 0)
            throw Exception(std::string(option) + " shapes the random relief; with " + fileOption +
                            " the heightmap is taken as it stands");
    }
    if (app.count("--cyclic") == 0) settings.Cyclic = false;
}
