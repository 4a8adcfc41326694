/*
 * Turns the rows of LandscapeSettingTable into CLI11 options that write straight into a
 * LandscapeSettings. AddLandscapeOptions fills settings with defaults, adds the options in table
 * order and leaves a callback that runs after parsing. That callback tells ApplyFollowingDefaults
 * which options were given, by position in the same order. The options and callbacks refer to
 * settings itself, so it must stay alive and in place until parsing is over.
 */
#include "landscape/options/LandscapeOptions.h"

#include "base/CommandLine.h"
#include "landscape/LandscapeSettingTable.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <type_traits>
#include <vector>

namespace {

std::string HelpOf(const LandscapeSetting& setting) {
    const std::string defaultText = setting.DefaultFrom ? setting.DefaultFromText : SettingValueText(setting.Default);
    return setting.Help + " (default: " + defaultText + ")";
}

// "X,Y,Z": exactly three numbers.
TVector ParseVector(const std::string& option, const std::string& text) {
    const std::vector<std::string> parts = CLI::detail::split(text, ',');
    TVector vector;
    bool valid = parts.size() == 3;
    // Testing valid first keeps the loop from indexing parts when there are not exactly three:
    // "1,2" gives two parts and goes straight to the error.
    for (size_t i = 0; valid && i < 3; ++i) {
        valid = CLI::detail::lexical_cast(CLI::detail::trim_copy(parts[i]), vector[static_cast<int>(i)]);
    }
    if (!valid) throw CLI::ValidationError(option, "needs exactly three numbers X,Y,Z, not \"" + text + "\"");
    return vector;
}

// Declares the option of one setting, bound to its member of settings.
CLI::Option* AddOption(CLI::App& group, const LandscapeSetting& setting, LandscapeSettings& settings) {
    const std::string name = "--" + setting.Option;
    const std::string help = HelpOf(setting);
    // Field holds one of several pointer-to-member types, and the type of the member it points to
    // selects the kind of option at compile time.
    return std::visit(
        [&](auto field) -> CLI::Option* {
            using T = std::remove_reference_t<decltype(settings.*field)>;
            if constexpr (std::is_same_v<T, bool>) {
                return group.add_flag(name + ",!--no-" + setting.Option, settings.*field, help);
            } else if constexpr (std::is_same_v<T, TVector>) {
                // The callback runs long after this function has returned, so it copies name and
                // field and keeps only a pointer to settings.
                auto store = [name, target = &settings, field](const std::string& text) {
                    target->*field = ParseVector(name, text);
                };
                return group.add_option_function<std::string>(name, store, help)->type_name("X,Y,Z");
            } else {
                return group.add_option(name, settings.*field, help);
            }
        },
        setting.Field);
}

// Shows a switch's names without CLI11's "{false}" mark on its negated name.
class SwitchNameFormatter : public PlainHelpFormatter {
public:
    std::string make_option_name(const CLI::Option* option, bool positional) const override {
        if (positional || option->get_fnames().empty()) return PlainHelpFormatter::make_option_name(option, positional);
        std::string names;
        // The long names come without dashes: "sea" and "no-sea" become "--sea, --no-sea".
        for (const std::string& name : option->get_lnames()) names += (names.empty() ? "--" : ", --") + name;
        return names.empty() ? CLI::Formatter::make_option_name(option, positional) : names;
    }
};

}  // namespace

CLI::Option_group* AddLandscapeOptions(CLI::App& app, LandscapeSettings& settings, const std::string& description) {
    // Whatever the caller had stored in settings is overwritten here.
    settings = ProgramLandscapeSettings();
    CLI::Option_group* group = app.add_option_group("Landscape", description);
    std::vector<CLI::Option*> options;
    for (const LandscapeSetting& setting : LandscapeSettingTable())
        options.push_back(AddOption(*group, setting, settings));
    // Runs after the group's own options are read, and only when one was given:
    // otherwise every setting still holds its default.
    group->parse_complete_callback([options, &settings] {
        // given[i] belongs to row i of the table, since options was filled in table order.
        std::vector<bool> given;
        for (const CLI::Option* option : options) given.push_back(option->count() > 0);
        ApplyFollowingDefaults(settings, given);
    });
    return group;
}

void UseLandscapeHelpFormat(CLI::App& app) {
    UsePlainCommandLine(app);
    app.formatter(std::make_shared<SwitchNameFormatter>());
}
