/*
 * Paints the skins of the character and its weapon, and packs them, the models and the animation
 * list as data files. Each body or weapon part has a paint function that turns a position (u, v)
 * from 0 to 1 into a colour. PaintRegion calls it for the texels of that part's rectangle in the
 * picture, after Fill has given the whole picture a base colour. The DataFile functions wrap this
 * work in callbacks, so pictures and models are made only when the bytes are asked for.
 */
#include "tools/assets/CharacterFiles.h"

#include "base/Rounding.h"
#include "tools/assets/Humanoid.h"
#include "tools/assets/JpegWriter.h"
#include "tools/assets/Md2Writer.h"
#include "tools/assets/PeriodicNoise.h"
#include "tools/assets/Trigonometry.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Channels on the 0 to 255 scale, kept as fractions so that shading factors can be multiplied
// together without rounding until PaintRegion stores the bytes.
struct Rgb {
    double r, g, b;
};

// Does not clamp: a factor above 1 may push a channel past 255, which PaintRegion cuts off.
Rgb Scale(const Rgb& c, double f) { return {c.r * f, c.g * f, c.b * f}; }

const Rgb kSkin{222, 172, 132};
const Rgb kSkinShadow{196, 142, 106};
const Rgb kHair{72, 46, 28};
const Rgb kShirt{168, 38, 32};
const Rgb kShirtDark{118, 24, 20};
const Rgb kTrousers{62, 72, 98};
const Rgb kBoot{94, 62, 38};
const Rgb kSole{42, 32, 24};
const Rgb kBelt{58, 40, 26};
const Rgb kBuckle{205, 184, 96};
const Rgb kEyeWhite{236, 234, 228};
const Rgb kPupil{46, 34, 26};
const Rgb kLips{158, 78, 66};
const Rgb kButton{232, 222, 200};
const Rgb kMetal{74, 76, 84};
const Rgb kMetalLight{140, 144, 152};
const Rgb kGripColour{48, 38, 32};

// The seeds are fixed so that the skins come out the same on every run.
const PeriodicNoise kFabric(0x3A57E001u);
const PeriodicNoise kStrands(0x3A57E002u);

// Angle in degrees from the front of a part (u = 0.5), -180 to 180.
double FromFront(double u) { return (u - 0.5) * 360; }

bool Within(double x, double low, double high) { return x >= low && x <= high; }

// Light from the front and above, baked in: fronts a little brighter than backs.
Rgb Shaded(const Rgb& c, double u) { return Scale(c, 0.84 + 0.16 * trig::CosDeg(FromFront(u))); }

Rgb Cloth(const Rgb& c, double u, double v, double weave) {
    return Scale(Shaded(c, u), 1 + weave * kFabric.Fractal(u, v, 16, 3));
}

// Head: v runs from the bottom of the neck (z = -0.5) to the crown (z = 14).
Rgb PaintHead(double u, double v) {
    // Features are placed in model units, so v = 0.5 is z = 6.75. Using the absolute angle mirrors
    // them left and right. Later tests paint over earlier ones, so hair comes last.
    const double z = -0.5 + 14.5 * v;
    const double a = FromFront(u), side = std::abs(a);
    Rgb c = Shaded(kSkin, u);
    if (z < 2.8) c = Shaded(kSkinShadow, u);
    if (Within(side, 82, 98) && Within(z, 6, 9)) c = kSkinShadow;  // ears
    if (side < 6 && Within(z, 6.2, 8.0)) c = kSkinShadow;          // nose
    if (side < 13 && Within(z, 4.8, 5.4)) c = kLips;
    if (Within(side, 13, 31) && Within(z, 7.8, 8.8)) c = Within(side, 18, 25) ? kPupil : kEyeWhite;
    const bool brows = Within(side, 12, 33) && Within(z, 9.3, 9.9);
    const bool hair = z > 11.2 || (side > 100 && z > 4.5) || (side > 72 && z > 9.2);
    // Four times u squeezes the noise around the head, which draws it out into upright strands.
    if (brows || hair) c = Scale(kHair, 1 + 0.25 * kStrands.Fractal(u * 4, v, 32, 2));
    return c;
}

// Chest: v runs from the waist (z = 0) up to the neck (z = 16.6).
Rgb PaintChest(double u, double v) {
    const double z = 16.6 * v;
    const double a = FromFront(u), side = std::abs(a);
    // The opening widens by 6 degrees per unit on each side: 12 degrees at z = 14. Returning here
    // keeps the shirt's details off the skin.
    if (z > 12 && side < (z - 12) * 6) return Shaded(kSkin, u);  // open collar
    Rgb c = Cloth(kShirt, u, v, 0.08);
    if (z > 14.6) c = Cloth(kShirtDark, u, v, 0.05);
    // One button each 2.6 units, 0.7 high: from z = 2.0 to 2.7, for example, z + 0.6 leaves a
    // remainder of 0 to 0.7. The limit at 12 keeps them below the open collar.
    if (side < 1.6 && std::fmod(z + 0.6, 2.6) < 0.7 && z < 12) c = kButton;
    if (Within(side, 18, 40) && Within(z, 9.2, 12.2)) {  // breast pockets
        // Darkens the pocket's outline, 1.5 degrees wide at the sides and 0.3 units high at top
        // and bottom, and a line across it for the flap.
        if (!Within(side, 19.5, 38.5) || !Within(z, 9.5, 11.9) || Within(z, 11.0, 11.3)) c = Scale(c, 0.7);
    }
    return c;
}

// Pelvis: v runs from the crotch (z = -3.5) up to the belt (z = 2.8).
Rgb PaintPelvis(double u, double v) {
    const double z = -3.5 + 6.3 * v;
    const double side = std::abs(FromFront(u));
    // The belt covers v above about 0.71, where z passes 1.0. It returns early, so the seams below
    // mark only the trousers.
    if (z > 1.0) return side < 9 && Within(z, 1.2, 2.6) ? kBuckle : Shaded(kBelt, u);
    Rgb c = Cloth(kTrousers, u, v, 0.1);
    if (Within(side, 88, 92)) c = Scale(c, 0.75);  // side seams
    return c;
}

Rgb PaintUpperArm(double u, double v) { return Cloth(kShirt, u, v, 0.08); }

Rgb PaintForearm(double u, double v) {
    // Sleeve, cuff and bare skin follow each other as v grows, so the order of these limits
    // matters.
    if (v < 0.5) return Cloth(kShirt, u, v, 0.08);
    if (v < 0.58) return Shaded(kShirtDark, u);  // cuff
    return Shaded(kSkin, u);
}

Rgb PaintHand(double u, double v) { return v > 0.55 && std::abs(FromFront(u)) < 60 ? kSkinShadow : Shaded(kSkin, u); }

Rgb PaintThigh(double u, double v) {
    Rgb c = Cloth(kTrousers, u, v, 0.1);
    if (Within(std::abs(FromFront(u)), 88, 92)) c = Scale(c, 0.75);
    return c;
}

Rgb PaintShin(double u, double v) {
    // Reuses the thigh's paint so that the trouser cloth and its side seams carry on below the
    // knee at the same angles.
    if (v < 0.45) return PaintThigh(u, v);
    if (v < 0.52) return Scale(Shaded(kBoot, u), 0.75);  // boot top
    return Cloth(kBoot, u, v, 0.05);
}

Rgb PaintFoot(double u, double v) { return v > 0.8 ? kSole : Cloth(kBoot, u, v, 0.05); }

Rgb PaintGunBody(double u, double v) {
    // The four faces of the box: the top (u 0.25 to 0.5) catches the light.
    Rgb c = Within(u, 0.25, 0.5) ? kMetalLight : kMetal;
    // Grooves start at multiples of 1/12 and are 0.01 long in v. The limits leave three, at about
    // 0.167, 0.25 and 0.333.
    if (std::fmod(v * 12, 1.0) < 0.12 && v > 0.1 && v < 0.4) c = Scale(c, 0.7);  // slide grooves
    return c;
}

Rgb PaintGrip(double u, double v) {
    // A board of 16 by 8 fields: u = 0.1, v = 0.3 is column 1, row 2, an odd sum and so a darker
    // field.
    const bool checker = (static_cast<int>(u * 16) + static_cast<int>(v * 8)) % 2 == 0;
    return Scale(kGripColour, checker ? 1.0 : 0.8);
}

Rgb PaintBarrel(double u, double v) {
    return v > 0.9 ? kMetalLight : Scale(kMetal, 0.8 + 0.2 * trig::CosDeg(FromFront(u)));
}

void PaintRegion(RgbImage& image, const SkinRegion& region, const std::function<Rgb(double, double)>& paint) {
    const int margin = SkinRegion::kMargin;
    for (int y = region.Y; y < region.Y + region.Height; ++y) {
        for (int x = region.X; x < region.X + region.Width; ++x) {
            // Texel centres; the margins repeat the nearest edge colour.
            const double u = std::clamp((x + 0.5 - region.X - margin) / (region.Width - 2 * margin), 0.0, 1.0);
            const double v = std::clamp((y + 0.5 - region.Y - margin) / (region.Height - 2 * margin), 0.0, 1.0);
            const Rgb c = paint(u, v);
            uint8_t* pixel = image.Pixel(x, y);
            // Clamped before the cast, because a value outside 0 to 255 would wrap around in a
            // byte.
            pixel[0] = static_cast<uint8_t>(RoundToInt(std::clamp(c.r, 0.0, 255.0)));
            pixel[1] = static_cast<uint8_t>(RoundToInt(std::clamp(c.g, 0.0, 255.0)));
            pixel[2] = static_cast<uint8_t>(RoundToInt(std::clamp(c.b, 0.0, 255.0)));
        }
    }
}

// Casts without clamping or rounding, so it needs colours already within 0 to 255, as the palette
// constants are.
void Fill(RgbImage& image, const Rgb& c) {
    for (int y = 0; y < image.Height; ++y) {
        for (int x = 0; x < image.Width; ++x) {
            uint8_t* pixel = image.Pixel(x, y);
            pixel[0] = static_cast<uint8_t>(c.r);
            pixel[1] = static_cast<uint8_t>(c.g);
            pixel[2] = static_cast<uint8_t>(c.b);
        }
    }
}

}  // namespace

RgbImage MakeCharacterSkin() {
    RgbImage image(kCharacterSkinSize, kCharacterSkinSize);
    // Has to come first, as it overwrites the whole picture. Texels outside the regions keep this
    // colour.
    Fill(image, kTrousers);
    PaintRegion(image, skin::kHead, PaintHead);
    PaintRegion(image, skin::kChest, PaintChest);
    PaintRegion(image, skin::kPelvis, PaintPelvis);
    PaintRegion(image, skin::kUpperArm, PaintUpperArm);
    PaintRegion(image, skin::kForearm, PaintForearm);
    PaintRegion(image, skin::kHand, PaintHand);
    PaintRegion(image, skin::kThigh, PaintThigh);
    PaintRegion(image, skin::kShin, PaintShin);
    PaintRegion(image, skin::kFoot, PaintFoot);
    return image;
}

RgbImage MakeWeaponSkin() {
    RgbImage image(kWeaponSkinWidth, kWeaponSkinHeight);
    Fill(image, kMetal);
    PaintRegion(image, weapon_skin::kBody, PaintGunBody);
    PaintRegion(image, weapon_skin::kGrip, PaintGrip);
    PaintRegion(image, weapon_skin::kBarrel, PaintBarrel);
    return image;
}

std::string MakeAnimationList() {
    const std::vector<CharacterAnimation>& animations = CharacterAnimations();
    // Holds the first frame of each animation, in the same order as the animations, so one index
    // serves both lists.
    const std::vector<int> starts = CharacterAnimationStarts();
    std::string text = "AAF\r\n" + std::to_string(animations.size()) + "\r\n";
    for (size_t i = 0; i < animations.size(); ++i) {
        // The last frame is inclusive: a start of 40 with 6 frames gives "40,45".
        text += std::string(animations[i].Name) + "," + std::to_string(starts[i]) + "," +
                std::to_string(starts[i] + animations[i].FrameCount - 1) + "\r\n";
    }
    return text;
}

DataFile CharacterModelFile() {
    return {kCharacterModelFileName, [] { return EncodeMd2(MakeCharacterModel()); }};
}

DataFile CharacterSkinFile() {
    return {kCharacterSkinFileName, [] { return EncodeJpeg(MakeCharacterSkin(), kSkinQuality); }};
}

DataFile WeaponModelFile() {
    return {kWeaponModelFileName, [] { return EncodeMd2(MakeWeaponModel()); }};
}

DataFile WeaponSkinFile() {
    return {kWeaponSkinFileName, [] { return EncodeJpeg(MakeWeaponSkin(), kSkinQuality); }};
}

DataFile AnimationListFile() {
    return {kAnimationListFileName, [] {
                const std::string text = MakeAnimationList();
                // Copies the characters alone, without a terminating zero.
                return std::vector<uint8_t>(text.begin(), text.end());
            }};
}
