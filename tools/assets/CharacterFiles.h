#pragma once
// The character's data files: the model "waste.md2" with its skin
// "waste.jpg", the weapon "WeaponWaste.md2" with "WeaponWaste.jpg", and the
// animation list "Quake2Animations.aaf".

#include "tools/assets/DataFile.h"
#include "tools/assets/RgbImage.h"

#include <string>

inline constexpr const char* kCharacterModelFileName = "waste.md2";
inline constexpr const char* kCharacterSkinFileName = "waste.jpg";
inline constexpr const char* kWeaponModelFileName = "WeaponWaste.md2";
inline constexpr const char* kWeaponSkinFileName = "WeaponWaste.jpg";
inline constexpr const char* kAnimationListFileName = "Quake2Animations.aaf";
inline constexpr int kSkinQuality = 92;

// The skins as pictures, painted where the models' texture coordinates point.
RgbImage MakeCharacterSkin();
RgbImage MakeWeaponSkin();

// The animation list: "AAF", the count, then one "name,first,last" line per
// animation, every line ending in CR LF.
std::string MakeAnimationList();

DataFile CharacterModelFile();
DataFile CharacterSkinFile();
DataFile WeaponModelFile();
DataFile WeaponSkinFile();
DataFile AnimationListFile();
