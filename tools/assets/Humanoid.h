#pragma once
// The program's character: a low-poly humanoid made of rigid body parts
// (head, torso, pelvis, arms, hands, legs, feet), each hung on one joint of a
// simple skeleton. A pose is a set of joint angles; forward kinematics places
// every part, and the whole body is then set on the ground. The weapon is a
// small gun held in the right hand, so it follows that hand's placement.
//
// Model units: about 56 tall, the soles at z = -24 when standing, the face
// towards +x, z up.

#include "tools/assets/Md2Writer.h"

#include <array>
#include <string>
#include <vector>

inline constexpr double kGroundLevel = -24;
inline constexpr int kCharacterSkinSize = 256;
inline constexpr int kWeaponSkinWidth = 64;
inline constexpr int kWeaponSkinHeight = 64;

// A rectangle of a skin picture that one kind of body part maps into. A part
// wraps u (0 to 1) around itself and runs v (0 to 1) along its length; the
// outermost 2 texels of the rectangle stay unused so that filtering never
// reaches into a neighbouring rectangle.
struct SkinRegion {
    int X, Y, Width, Height;

    static constexpr int kMargin = 2;
    double S(double u) const { return X + kMargin + u * (Width - 2 * kMargin); }
    double T(double v) const { return Y + kMargin + v * (Height - 2 * kMargin); }
};

// The character's skin: where each kind of part finds its colours.
namespace skin {
inline constexpr SkinRegion kHead{0, 0, 128, 64};       // v from the neck (0) to the crown (1), face at u = 0.5
inline constexpr SkinRegion kChest{0, 64, 128, 64};     // v from the waist up to the neck
inline constexpr SkinRegion kPelvis{128, 64, 64, 32};   // v from the crotch up to the belt
inline constexpr SkinRegion kUpperArm{128, 0, 64, 32};  // v from the shoulder down to the elbow
inline constexpr SkinRegion kForearm{128, 32, 64, 32};  // v from the elbow down to the wrist
inline constexpr SkinRegion kHand{192, 0, 64, 32};
inline constexpr SkinRegion kThigh{0, 128, 64, 64};   // v from the hip down to the knee
inline constexpr SkinRegion kShin{64, 128, 64, 64};   // v from the knee down to the ankle
inline constexpr SkinRegion kFoot{128, 128, 64, 32};  // v from the ankle down to the sole
}  // namespace skin

// The gun's skin.
namespace weapon_skin {
inline constexpr SkinRegion kBody{0, 0, 64, 32};
inline constexpr SkinRegion kGrip{0, 32, 32, 32};
inline constexpr SkinRegion kBarrel{32, 32, 32, 32};
}  // namespace weapon_skin

// The box every frame of the character stays in.
struct CharacterBox {
    Md2Point Low;
    Md2Point High;
};
inline constexpr CharacterBox kCharacterBounds{{-48, -48, kGroundLevel - 0.5}, {48, 48, 60}};

// One named animation of the character: its frames are named Prefix
// followed by the frame's number (from 1) written with Digits digits.
struct CharacterAnimation {
    const char* Name;
    const char* Prefix;
    int Digits;
    int FrameCount;
};

// The twenty animations in frame order (stand, run, attack, ..., death3).
const std::vector<CharacterAnimation>& CharacterAnimations();

// The name of every frame in order: stand01 ... death308.
std::vector<std::string> CharacterFrameNames();

// First frame of each animation, in the same order as CharacterAnimations().
std::vector<int> CharacterAnimationStarts();

inline constexpr int kCharacterFrameCount = 198;
inline constexpr int kWeaponFrameCount = 173;

// The character's positions in every frame, and the gun's, which follows the
// right hand through the first kWeaponFrameCount frames.
Md2Model MakeCharacterModel();
Md2Model MakeWeaponModel();
