/*
 * Binds command-line options to the fields of a TModelOptions, then checks the filled struct in a
 * second step. AddModelOptions has to run before the parse, which writes the values given;
 * ValidateModelOptions belongs after it and throws at the first broken rule. A field whose option
 * is not given keeps the default from its declaration, and the checks rely on that to tell what
 * the user asked for.
 */
#include "game/ModelOptions.h"

#include "base/Exceptions.h"

#include <CLI/CLI.hpp>

#include <cmath>

namespace {

// A CLI validator reports success by returning an empty string, so the text returned for an empty
// value is the error message. Only emptiness is tested: a name of a file that does not exist
// passes here and fails when it is loaded.
const CLI::Validator kFileName(
    [](const std::string& value) { return value.empty() ? std::string("needs a file name") : std::string(); }, "FILE");

}  // namespace

// The options keep references to the fields of o, so o must stay alive and in place until the
// parse is over.
void AddModelOptions(CLI::App& app, TModelOptions& o) {
    auto* group = app.add_option_group("Models", "Models of your own in place of the program's");
    group->add_option("--character", o.Character,
                      "Walk this model (MD2, glTF .glb or .gltf, or any model format the program reads) instead of "
                      "the program's character, scaled to its height with its feet on the ground")
        ->type_name("FILE")->check(kFileName);
    group->add_option("--skin", o.Skin,
                      "The character's skin picture (JPEG, PNG, BMP, TGA or PCX); by default the skin the MD2 "
                      "file names, or a picture of the model's name, beside the model; without one the character "
                      "is drawn untextured")
        ->type_name("FILE")->check(kFileName);
    group->add_option("--animations", o.Animations,
                      "The character's animation list (AAF); by default the animations the model's frame names "
                      "(or a glTF file's animations) give")
        ->type_name("FILE")->check(kFileName);
    group->add_option("--weapon", o.Weapon,
                      "The weapon model the character holds (an MD2 model made for it, or a glTF model whose "
                      "animations are named like the character's); by default the program's gun with the program's "
                      "character and none with another")
        ->type_name("FILE")->check(kFileName);
    group->add_option("--weapon-skin", o.WeaponSkin,
                      "The weapon's skin picture; by default the skin the weapon names, or a picture of its name, "
                      "beside it")
        ->type_name("FILE")->check(kFileName);
    group->add_flag("--no-weapon", o.NoWeapon, "Show the character without a weapon");
    group->add_option("--scenery", o.Scenery,
                      "Scatter this model (3DS, or any model format the program reads) over the ground instead of "
                      "the mushroom, scaled to the mushroom's height and standing on the ground")
        ->type_name("FILE")->check(kFileName);
    // No range is checked during the parse: -1 or 5000 reaches the field and is refused by
    // ValidateModelOptions.
    group->add_option("--scenery-count", o.SceneryCount,
                      "How many copies of the scenery to scatter, 0 to " + std::to_string(kMaxSceneryCount) +
                          " (default " + std::to_string(kDefaultSceneryCount) + ")")
        ->type_name("N");
    // Bound to an optional, so that a height given can be told from none: even the built-in
    // height, given explicitly, makes FitsCharacter true and sends the model through the fitting.
    group->add_option("--character-height", o.CharacterHeight,
                      "Scale the character to this height in world units instead of the program's character's")
        ->type_name("H");
    group->add_option("--scenery-height", o.SceneryHeight,
                      "Scale the scenery to this height in world units instead of the mushroom's")
        ->type_name("H");
    group->add_option("--stand-animation", o.StandAnimation,
                      "The character's animation while standing (default \"stand\", or its first animation)")
        ->type_name("NAME");
    group->add_option("--run-animation", o.RunAnimation,
                      "The character's animation while moving (default \"run\", or its second animation)")
        ->type_name("NAME");
    // Unlike the heights and the count, this range is enforced by the parser itself, both ends
    // included; ValidateModelOptions does not look at it again.
    group->add_option("--picture-memory", o.PictureMemoryMegabytes, kPictureMemoryHelp)
        ->check(CLI::Range(1.0, kMaxPictureMemoryMegabytes))
        ->type_name("MB");
}

void ValidateModelOptions(const TModelOptions& o) {
    if (!o.WeaponSkin.empty() && o.NoWeapon) throw Exception("--weapon-skin and --no-weapon contradict each other");
    // A skin alone is fine with the built-in character, whose built-in weapon takes it. With
    // --character set and --weapon empty, LoadWeapon would load no weapon and the skin would be
    // dropped silently.
    if (!o.WeaponSkin.empty() && !o.Character.empty() && o.Weapon.empty())
        throw Exception("--weapon-skin needs --weapon: another character than the program's holds no weapon of its own");
    if (!o.Weapon.empty() && o.NoWeapon) throw Exception("--weapon and --no-weapon contradict each other");
    if (o.SceneryCount < 0 || o.SceneryCount > kMaxSceneryCount)
        throw Exception("--scenery-count needs a whole number from 0 to " + std::to_string(kMaxSceneryCount) +
                        ", not " + std::to_string(o.SceneryCount));
    // Both optionals go through one loop so that the message names the option at fault. The range
    // is written as a negated "inside" test because comparisons with NaN are false: NaN is refused
    // too, where "below or above" would let it pass. An unset height is skipped; 0.01 and 1000
    // themselves are accepted.
    for (const auto& [option, height] :
         {std::pair{"--character-height", o.CharacterHeight}, std::pair{"--scenery-height", o.SceneryHeight}})
        if (height && !(*height >= kMinFittedHeight && *height <= kMaxFittedHeight))
            throw Exception(std::string(option) + " needs a height from 0.01 to 1000 world units");
    // An unset name means the default animation and passes; a name given as "" is set but empty,
    // and is refused.
    for (const auto& [option, name] :
         {std::pair{"--stand-animation", o.StandAnimation}, std::pair{"--run-animation", o.RunAnimation}})
        if (name && name->empty()) throw Exception(std::string(option) + " needs an animation name");
}
