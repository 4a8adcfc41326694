#pragma once
// The one description of every landscape setting: its option name, help,
// default (the program's own landscape) and the values it accepts. The
// command-line options (landscape/options), the JSON summary and
// ValidateLandscapeSettings are made from it, so a new setting is a member of
// LandscapeSettings and a row here, and nothing else.

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "landscape/LandscapeSettings.h"

// A setting's member of LandscapeSettings, and a value of one.
using LandscapeSettingField =
    std::variant<std::string LandscapeSettings::*, int LandscapeSettings::*, bool LandscapeSettings::*,
                 float LandscapeSettings::*, TVector LandscapeSettings::*>;
using LandscapeSettingValue = std::variant<std::string, int, bool, float, TVector>;

// The whole numbers a setting accepts, Min up to Max (none: no upper end).
// Any other value is refused with "--OPTION VALUE " followed by Refusal.
struct LandscapeSettingRange {
    int Min = 0;
    std::optional<int> Max;
    std::string Refusal;
    // The range holds only while this switch is on (none: always).
    bool LandscapeSettings::*OnlyWith = nullptr;
};

struct LandscapeSetting {
    std::string Option;    // the command-line option without its dashes: "sea-level"
    std::string Property;  // the landscape's property, the key of the JSON summary: "SeaLevel"
    std::string Help;      // what the option does; its default is added where the help is shown
    LandscapeSettingField Field;
    LandscapeSettingValue Default;  // in the program's own landscape
    // A default that follows other settings, with the text the help gives
    // for it ("-amplitude / 2"); an option left out takes it after the others are read.
    std::function<LandscapeSettingValue(const LandscapeSettings&)> DefaultFrom;
    std::string DefaultFromText;
    std::optional<LandscapeSettingRange> Range;  // whole-number settings only
    bool NeedsLength = false;                    // a vector of length zero is refused (a direction)
    // Single and vector settings must be finite numbers; every setting here is.
};

// The light of a landscape with land cover when no direction is given: from
// above, 23 degrees high (a low sun shows the relief best and casts shadows),
// coming from ahead and to the left of the program's start view.
inline constexpr TVector kLandCoverLightDirection{1, -0.6f, -1, 0};

// The rows in the order the options are listed.
const std::vector<LandscapeSetting>& LandscapeSettingTable();

// The program's own landscape: every row's default.
LandscapeSettings ProgramLandscapeSettings();
// The name of the program's landscape, which its land-cover materials (and
// the tool's texture files) are named after.
inline constexpr const char* kProgramLandscapeName = "RandomLandscape1";

LandscapeSettingValue ValueOf(const LandscapeSetting& setting, const LandscapeSettings& settings);
// value must hold the type of setting's field.
void SetValue(const LandscapeSetting& setting, LandscapeSettings& settings, const LandscapeSettingValue& value);
// Sets every setting whose option was not given (given[i] for row i) and whose
// default follows other settings.
void ApplyFollowingDefaults(LandscapeSettings& settings, const std::vector<bool>& given);

// The value as the help shows it: "on"/"off", "1,0.5,1", "0.4".
std::string SettingValueText(const LandscapeSettingValue& value);

// The settings by their property names; singles as the shortest decimal that reads back the same.
nlohmann::json LandscapeSettingsJson(const LandscapeSettings& settings);
