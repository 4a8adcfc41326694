#pragma once
// The program's options for models of the user's own: a character with its
// skin, animation list and weapon, and the scenery scattered over the ground
// in place of the mushroom. Unset, the program shows its own models exactly
// as it always has.

#include <optional>
#include <string>

#include "scene/PictureBudget.h"

namespace CLI {
class App;
}

inline constexpr int kDefaultSceneryCount = 15;
inline constexpr int kMaxSceneryCount = 1000;
inline constexpr double kMinFittedHeight = 0.01;
inline constexpr double kMaxFittedHeight = 1000;

struct TModelOptions {
    std::string Character;   // an MD2 model (any format the reader registry takes); empty: the built-in one
    std::string Skin;        // the character's skin; empty: the one the model names, beside it
    std::string Animations;  // an AAF list; empty: the model's frame names give the animations
    std::string Weapon;      // the weapon model; empty: the built-in one with the built-in character, else none
    std::string WeaponSkin;  // the weapon's skin; empty: the one the weapon names, beside it
    bool NoWeapon = false;
    std::string Scenery;  // the model scattered over the ground; empty: the mushroom
    int SceneryCount = kDefaultSceneryCount;
    std::optional<double> CharacterHeight;  // unset: the built-in character's height
    std::optional<double> SceneryHeight;    // unset: the built-in mushroom's height
    std::optional<std::string> StandAnimation;
    std::optional<std::string> RunAnimation;
    double PictureMemoryMegabytes = kDefaultPictureMemoryMegabytes;  // all pictures read from files together

    // Whether the character is anything but the program's own, as it is.
    bool FitsCharacter() const { return !Character.empty() || CharacterHeight.has_value(); }
    bool FitsScenery() const { return !Scenery.empty() || SceneryHeight.has_value(); }
};

// Declares the options on app, bound to options.
void AddModelOptions(CLI::App& app, TModelOptions& options);

// Raises Exception saying which option is wrong: options that contradict each
// other (--weapon or --weapon-skin with --no-weapon), a weapon skin for a
// character that holds no weapon, numbers out of range and empty names. (An
// empty file name is refused while parsing.)
void ValidateModelOptions(const TModelOptions& options);
