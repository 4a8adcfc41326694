#include "landscape/LandscapeSettingChecks.h"

#include "base/Exceptions.h"
#include "landscape/LandscapeSettingTable.h"
#include "landscape/LandscapeSteps.h"
#include "terrain/GLHeightData.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

namespace {

void RequireFinite(float value, const std::string& option) {
    if (!std::isfinite(value)) throw Exception("--" + option + " must be a finite number");
}

// One row's own rule: its range, finite numbers, a direction's length.
void CheckSetting(const LandscapeSetting& setting, const LandscapeSettings& settings) {
    const LandscapeSettingValue value = ValueOf(setting, settings);
    if (const int* number = std::get_if<int>(&value); number && setting.Range) {
        const LandscapeSettingRange& range = *setting.Range;
        const bool applies = !range.OnlyWith || settings.*range.OnlyWith;
        if (applies && (*number < range.Min || (range.Max && *number > *range.Max)))
            throw Exception("--" + setting.Option + " " + std::to_string(*number) + " " + range.Refusal);
    }
    if (const float* single = std::get_if<float>(&value)) RequireFinite(*single, setting.Option);
    if (const TVector* vector = std::get_if<TVector>(&value)) {
        for (int i = 0; i < 3; ++i) RequireFinite((*vector)[i], setting.Option);
        // Summed in double: the squares of finite singles can overflow a single.
        const double lengthSquared = static_cast<double>(vector->x) * vector->x +
                                     static_cast<double>(vector->y) * vector->y +
                                     static_cast<double>(vector->z) * vector->z;
        if (setting.NeedsLength && !(lengthSquared > 0))
            throw Exception("--" + setting.Option + " must not be of zero length: it gives no direction");
        // The steps normalise it in single precision, where its length may
        // underflow to 0 or overflow.
        if (setting.NeedsLength && !CanNormaliseLightDirection(*vector)) {
            std::ostringstream message;
            message << "--" << setting.Option << " " << vector->x << "," << vector->y << "," << vector->z
                    << " cannot be normalised in single precision: its length underflows or overflows; give one "
                       "whose components lie between about 1e-19 and 1e19";
            throw Exception(message.str());
        }
    }
}

}  // namespace

int MaxDepthForTextureScale(int textureScale) {
    int depth = 0;
    // The light map's side and its texels in all are limited.
    auto fits = [textureScale](int d) {
        const int64_t side = ((int64_t{1} << d) + 1) * textureScale;
        return side <= kMaxLightMapSide && side * side <= kMaxLightMapTexels;
    };
    while (depth < kMaxLandscapeDepth && fits(depth + 1)) ++depth;
    return depth;
}

void ValidateLandscapeSettings(const LandscapeSettings& s) {
    for (const LandscapeSetting& setting : LandscapeSettingTable()) CheckSetting(setting, s);
    if (s.Depth > MaxDepthForTextureScale(s.TextureScale)) {
        const int64_t lightMapSide = ((int64_t{1} << s.Depth) + 1) * s.TextureScale;
        throw Exception("--texture-scale " + std::to_string(s.TextureScale) + " is too large for --depth " +
                        std::to_string(s.Depth) + ": the light map would have " + std::to_string(lightMapSide) + " x " +
                        std::to_string(lightMapSide) + " texels, more than the " + std::to_string(kMaxLightMapTexels) +
                        " allowed");
    }
    // A primer's heights are checked once they are read.
    if (!s.PrimerLandscape) CheckSeaBelowRelief(s, std::nullopt);
}

double HighestPossibleHeight(const LandscapeSettings& s, std::optional<float> highestPreset) {
    // The generator starts from the corners (0 when cyclic, else an offset of
    // at most the amplitude), takes averages, which never exceed what they
    // average, and adds at level k an offset of at most 1.4 * amplitude *
    // roughness^k. The shaping steps only lower or level heights.
    const double amplitude = static_cast<double>(s.Amplitude) * kMapUnitsPerHeightUnit;
    double highest = s.Cyclic ? 0.0 : amplitude;
    if (highestPreset) highest = std::max(highest, static_cast<double>(*highestPreset));
    double offset = amplitude;
    for (int level = 1; level <= s.Depth; ++level) {
        offset *= std::fabs(s.Roughness);
        highest += 1.4 * offset;
    }
    return highest;
}

void CheckSeaBelowRelief(const LandscapeSettings& s, std::optional<float> highestPreset) {
    if (!s.Sea) return;
    const double seaLevel = static_cast<double>(s.SeaLevel) * kMapUnitsPerHeightUnit;
    if (!(seaLevel >= -32768.0 && seaLevel <= 32767.0)) {
        std::ostringstream message;
        message << "--sea-level " << s.SeaLevel
                << " cannot be built: it is beyond the 16-bit tile range -32768 .. 32767 map units (256 height units)";
        throw Exception(message.str());
    }
    // Rain with negative rates, a smoothing with a negative weight and
    // terraces can raise heights; the bound holds only without them.
    const bool rainRaises = s.ErosionByRain && (s.RainErosionRate < 0 || s.RainDepositRate < 0);
    const bool lifeRaises = s.ErosionByLife && s.LifeCentreWeight < 0;
    if (rainRaises || lifeRaises || s.Terraces) return;
    // The sea step turns every height more than the transparency under the
    // sea level into one flat floor. A little room is left for the rounding
    // of the singles the generator sums in.
    const double highest = HighestPossibleHeight(s, highestPreset);
    if (seaLevel - static_cast<double>(s.SeaTransparency) * kMapUnitsPerHeightUnit >
        highest + std::fabs(highest) * 0.001 + 1) {
        std::ostringstream message;
        message << "--sea-level " << s.SeaLevel
                << " cannot make a landscape: every height these settings can give (at most "
                << highest / kMapUnitsPerHeightUnit
                << " height units) lies under it by more than the sea transparency (" << s.SeaTransparency
                << "), so the whole map would be flat sea floor";
        throw Exception(message.str());
    }
}
