#include "tools/assets/GroundTexture.h"

#include "base/Rounding.h"
#include "tools/assets/JpegWriter.h"
#include "tools/assets/PeriodicNoise.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

namespace {

struct Rgb {
    double r, g, b;
};

Rgb Mix(const Rgb& a, const Rgb& b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb Scale(const Rgb& c, double f) { return {c.r * f, c.g * f, c.b * f}; }

// One noise generator per layer of the picture, each with its own seed.
const PeriodicNoise kWarp(0x5A4D0001u);
const PeriodicNoise kRelief(0x5A4D0002u);
const PeriodicNoise kSoil(0x5A4D0003u);
const PeriodicNoise kTint(0x5A4D0004u);
const PeriodicNoise kGrain(0x5A4D0005u);
const PeriodicNoise kTufts(0x5A4D0006u);
const PeriodicNoise kBlades(0x5A4D0007u);
const PeriodicNoise kCracks(0x5A4D0008u);
const PeriodicNoise kStones(0x5A4D0009u);

const Rgb kSandLight{224, 198, 152};
const Rgb kSandDark{201, 168, 118};
const Rgb kEarthLight{166, 124, 86};
const Rgb kEarthDark{131, 94, 64};
const Rgb kGrassDry{150, 142, 64};
const Rgb kGrassGreen{92, 110, 42};
const Rgb kStone{152, 128, 102};

// Distance of the finite differences that shade the relief: one pixel of the
// 512-pixel texture.
constexpr double kShadeStep = 1.0 / 512;

double Relief(double u, double v) { return kRelief.Fractal(u, v, 4, 6, 0.55); }

}  // namespace

GroundColour SampleGround(double u, double v) {
    // Warped coordinates give the large shapes an irregular outline; the
    // offsets are periodic too, so the pattern keeps its period.
    const double wu = u + 0.04 * kWarp.Fractal(u, v, 3, 3);
    const double wv = v + 0.04 * kWarp.Fractal(u + 0.5, v + 0.25, 3, 3);

    // Sand with patches of dry earth.
    const double sandTone = 0.5 + 0.5 * kTint.Fractal(wu, wv, 6, 3);
    Rgb colour = Mix(kSandDark, kSandLight, std::clamp(sandTone, 0.0, 1.0));
    const double ripple = std::sin(2 * std::numbers::pi * (22 * wu + 9 * wv) + 3 * kTint.Gradient(u, v, 5));
    colour = Scale(colour, 1 + 0.035 * ripple);

    const double earth = SmoothStep(0.02, 0.2, kSoil.Fractal(wu, wv, 3, 5, 0.55));
    const double earthTone = 0.5 + 0.5 * kTint.Fractal(u, v, 12, 3);
    Rgb soil = Mix(kEarthDark, kEarthLight, std::clamp(earthTone, 0.0, 1.0));
    // Dry earth cracks into plates.
    const PeriodicNoise::CellDistances plates = kCracks.Cellular(wu, wv, 18);
    const double crack = 1 - SmoothStep(0.02, 0.1, plates.Second - plates.Nearest);
    soil = Scale(soil, (1 - 0.35 * crack) * (0.94 + 0.12 * plates.NearestId));
    colour = Mix(colour, soil, earth);

    // Scattered pebbles: a few cells of a fine grid hold a small stone.
    const PeriodicNoise::CellDistances stones = kStones.Cellular(u, v, 24);
    if (stones.NearestId < 0.1) {
        const double radius = 0.14 + 1.6 * stones.NearestId;
        const double stone = 1 - SmoothStep(radius * 0.75, radius, stones.Nearest);
        // Rounded look: lighter in the middle, darker towards the rim.
        const double rounding = 1.12 - 0.35 * std::min(1.0, stones.Nearest / radius);
        const Rgb stoneColour = Scale(kStone, (0.85 + 3 * stones.NearestId) * rounding);
        colour = Mix(colour, stoneColour, 0.9 * stone);
    }

    // A little sparse grass: small tufts made of fine blades.
    const double tufts = SmoothStep(0.22, 0.42, kTufts.Fractal(u, v, 10, 3));
    const double blades = SmoothStep(-0.1, 0.3, kBlades.Fractal(u, v, 128, 2, 0.6));
    const double grass = tufts * blades;
    const double grassTone = 0.5 + 0.5 * kBlades.Gradient(u, v, 32);
    colour = Mix(colour, Mix(kGrassGreen, kGrassDry, std::clamp(grassTone, 0.0, 1.0)), 0.95 * grass);

    // Light from the upper left over the relief, and fine grain.
    const double slope = (Relief(u - kShadeStep, v) - Relief(u + kShadeStep, v)) +
                         (Relief(u, v - kShadeStep) - Relief(u, v + kShadeStep));
    const double grain = 0.6 * kGrain.Gradient(u, v, 256) + 0.4 * kGrain.Gradient(u, v, 128);
    colour = Scale(colour, (1 + 4 * slope) * (1 + 0.07 * grain));

    return {std::clamp(colour.r, 0.0, 255.0), std::clamp(colour.g, 0.0, 255.0), std::clamp(colour.b, 0.0, 255.0)};
}

RgbImage MakeGroundTexture(int size) {
    RgbImage image(size, size);
    const auto paintRow = [&image, size](int y) {
        for (int x = 0; x < size; ++x) {
            const GroundColour c = SampleGround(static_cast<double>(x) / size, static_cast<double>(y) / size);
            uint8_t* pixel = image.Pixel(x, y);
            pixel[0] = static_cast<uint8_t>(RoundToInt(c.Red));
            pixel[1] = static_cast<uint8_t>(RoundToInt(c.Green));
            pixel[2] = static_cast<uint8_t>(RoundToInt(c.Blue));
        }
    };
    // A pixel depends on its own coordinates alone, so the rows are shared
    // among the cores: the picture is the same whichever core paints a row.
    std::atomic<int> nextRow{0};
    const auto paintRows = [&] {
        for (int y = nextRow++; y < size; y = nextRow++) paintRow(y);
    };
    {
        std::vector<std::jthread> helpers;
        for (unsigned core = 1; core < std::thread::hardware_concurrency(); ++core) helpers.emplace_back(paintRows);
        paintRows();
    }  // the helpers have finished their rows
    return image;
}

DataFile GroundTextureFile() {
    return {kGroundTextureFileName,
            [] { return EncodeJpeg(MakeGroundTexture(kGroundTextureSize), kGroundTextureQuality); }};
}
