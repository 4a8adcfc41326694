// The start-up steps that load the character, its weapon and the scenery:
// the program's own data files, or the user's models fitted to the scene.

#include "game/VeldtrunnerGame.h"

#include "animation/GLActor.h"
#include "base/Exceptions.h"
#include "base/PrintableText.h"
#include "game/GroundFollowing.h"
#include "game/ModelFitting.h"
#include "game/SkinLookup.h"
#include "models/FileMD2.h"
#include "models/GLFileGLTF.h"
#include "models/GLFileMD2.h"
#include "models/GLVectorFileObjects.h"
#include "scene/DataFile.h"
#include "scene/GLMaterial.h"
#include "scene/GLSceneObject.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <limits>
#include <set>

namespace {

// The program's own models.
constexpr const char* kCharacterModel = "waste.md2";
constexpr const char* kCharacterSkin = "waste.jpg";
constexpr const char* kAnimationList = "Quake2Animations.aaf";
constexpr const char* kWeaponModel = "WeaponWaste.md2";
constexpr const char* kWeaponSkin = "WeaponWaste.jpg";
constexpr float kCharacterScale = 0.04f;

// A user's file is named relative to the working folder; made absolute, the
// data folders' lookup leaves it as it is.
std::string UserFile(const std::string& name) { return std::filesystem::absolute(name).lexically_normal().string(); }

// Runs step; an error whose message does not name the file gains its name.
template <typename Step>
void ForFile(const std::string& file, Step&& step) {
    try {
        step();
    } catch (const std::exception& error) {
        const std::string message = error.what();
        if (message.find(file) != std::string::npos) throw;
        throw Exception("\"" + file + "\": " + message);
    }
}

bool IsMD2(const std::string& file) {
    try {
        return &FormatForFileName(file) == &TGLMD2VectorFile::StaticClass();
    } catch (const Exception&) {
        return false;
    }
}

// A model that brings its own materials and pictures (glTF): no skin is looked for.
bool BringsMaterials(const std::string& file) {
    try {
        return &FormatForFileName(file) == &TGLGLTFVectorFile::StaticClass();
    } catch (const Exception&) {
        return false;
    }
}

std::vector<std::string> SkinNamesInside(const std::string& modelFile) {
    if (!IsMD2(modelFile)) return {};
    std::vector<std::string> names;
    ForFile(modelFile, [&] { names = TFileMD2::ReadSkinNames(*CreateFileStream(modelFile)); });
    names.erase(std::remove(names.begin(), names.end(), std::string()), names.end());
    return names;
}

// A model without a skin: a light grey that the scene's light shades.
void ShowUntextured(TGLMaterial& material) {
    material.Texture().SetEnabled(false);
    material.FrontProperties().SetEmission(ColorMake(0.15f, 0.15f, 0.15f, 1));
    material.FrontProperties().SetAmbient(ColorMake(0.35f, 0.35f, 0.35f, 1));
    material.FrontProperties().SetDiffuse(ColorMake(0.7f, 0.7f, 0.7f, 1));
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

void TVeldtrunnerGame::Notify(const std::string& text) const {
    if (services_.Notice) services_.Notice(PrintableText(text));
    else std::cerr << "veldtrunner: " << PrintableText(text) << std::endl;
}

void TVeldtrunnerGame::LoadScenery() {
    const TModelOptions& options = services_.Models;
    if (options.Scenery.empty()) {
        ffMushroom_->LoadFromFile(kMushroomFile);
        modelsInUse_.SceneryFile = kMushroomFile;
    } else {
        const std::string file = UserFile(options.Scenery);
        DrawSceneryAsItsFileDescribes(file);
        ForFile(file, [&] { ffMushroom_->LoadFromFile(file); });
        modelsInUse_.SceneryFile = file;
    }
    if (options.FitsScenery()) FitScenery();
}

void TVeldtrunnerGame::DrawSceneryAsItsFileDescribes(const std::string& file) {
    // The mushroom's colour and inverted normals suit only the mushroom: a
    // user's model brings its own materials (a library of its own, so that
    // none of its names meets the ground's), and faces without one are grey.
    sceneryMaterials_ = std::make_unique<TGLMaterialLibrary>();
    ffMushroom_->SetMaterialLibrary(sceneryMaterials_.get());
    ShowUntextured(ffMushroom_->Material());
    ffMushroom_->SetNormalsOrientation(mnoDefault);
    // The light's position is its spot direction, so (0, -1, 0) lights from
    // below, which shows the mushroom's cap lit through its inverted normals.
    // Faces that keep their outward normals need the light from above; it
    // comes slanting from behind the first view, so that the faces turned to
    // it are lit too, and the sides differ. The ground and a skinned character
    // glow fully in any light; an untextured character is lit so as well.
    light_->SetSpotDirection(VectorMake(0.5f, 1, -1));
    // A picture the model names that is not there leaves its material
    // untextured; said once for each picture.
    ffMushroom_->SetTolerateMissingTextures(true);
    ffMushroom_->OnMissingTexture = [this, file, said = std::set<std::string>()](
                                        TGLBaseMesh*, const std::string& picture, const std::string& material,
                                        const std::string& reason) mutable {
        if (!said.insert(picture).second) return;
        Notify("\"" + file + "\": the texture of material " + QuotedExcerpt(material) +
               " cannot be loaded, the material is drawn untextured: " + reason);
    };
}

void TVeldtrunnerGame::FitScenery() {
    const std::string& file = modelsInUse_.SceneryFile;
    const TModelBounds bounds = FrameBounds(*ffMushroom_, 0, file);
    const TModelFit fit = FitToHeight(bounds, services_.Models.SceneryHeight.value_or(kBuiltInMushroomHeight), 0, file);
    // Centred over its spot with its lowest point at its origin, so that every
    // copy stands on the ground whatever its size.
    ffMushroom_->MeshObjects().Translate(
        AffineVectorMake(-(bounds.Min.x + bounds.Max.x) / 2, -(bounds.Min.y + bounds.Max.y) / 2, -bounds.Min.z));
    ffMushroom_->StructureChanged();
    const auto s = static_cast<float>(fit.Scale);
    ffMushroom_->SetScale(VectorMake(s, s, s, 0));
    sceneryLift_ = 0;
}

void TVeldtrunnerGame::LoadCharacter() {
    const TModelOptions& options = services_.Models;
    if (options.Character.empty()) {
        actor1_->LoadFromFile(kCharacterModel);
        modelsInUse_.CharacterFile = kCharacterModel;
    } else {
        const std::string file = UserFile(options.Character);
        if (BringsMaterials(file)) TakeModelMaterials(*actor1_, characterMaterials_, file);
        ForFile(file, [&] { actor1_->LoadFromFile(file); });
        modelsInUse_.CharacterFile = file;
        if (characterMaterials_) ShowModelMaterials(*actor1_, *characterMaterials_);
    }
    modelsInUse_.SkinFile = LoadSkin(*actor1_, options.Skin, options.Character.empty() ? kCharacterSkin : "",
                                     modelsInUse_.CharacterFile, "character");
    // After the model: loading the model replaces the list by the one its frame names give.
    if (!options.Animations.empty()) {
        const std::string file = UserFile(options.Animations);
        ForFile(file, [&] { actor1_->Animations().LoadFromFile(file); });
        modelsInUse_.AnimationsFile = file;
    } else if (options.Character.empty()) {
        actor1_->Animations().LoadFromFile(kAnimationList);
        modelsInUse_.AnimationsFile = kAnimationList;
    }
    if (options.FitsCharacter()) FitCharacter();
    else actor1_->SetScale(VectorMake(kCharacterScale, kCharacterScale, kCharacterScale, 0));
}

void TVeldtrunnerGame::FitCharacter() {
    // Measured standing: the first frame of "stand", or the first frame.
    int frame = 0;
    const TActorAnimations& animations = actor1_->Animations();
    for (int i = 0; i < animations.Count(); ++i) {
        if (SameIgnoringCase(animations.Items(i).Name(), kIdleAnimation)) {
            frame = std::max(0, animations.Items(i).StartFrame());
            break;
        }
    }
    // A skeleton's frame is posed to be measured.
    actor1_->PoseSkeletonFrame(frame);
    const std::string& file = modelsInUse_.CharacterFile;
    const TModelFit fit =
        FitToHeight(FrameBounds(*actor1_, frame, file),
                    services_.Models.CharacterHeight.value_or(kBuiltInCharacterHeight), -kAnchorLift, file);
    const auto s = static_cast<float>(fit.Scale);
    actor1_->SetScale(VectorMake(s, s, s, 0));
    // The character's z axis points up the anchor's frame.
    actor1_->SetPosition(0, static_cast<float>(fit.OriginZ), 0);
}

void TVeldtrunnerGame::LoadWeapon() {
    const TModelOptions& options = services_.Models;
    // The program's gun fits only the program's character.
    std::string file;
    if (!options.NoWeapon) {
        if (!options.Weapon.empty()) file = UserFile(options.Weapon);
        else if (options.Character.empty()) file = kWeaponModel;
    }
    if (file.empty()) {
        actor2_->SetVisible(false);
        return;
    }
    if (BringsMaterials(file)) TakeModelMaterials(*actor2_, weaponMaterials_, file);
    ForFile(file, [&] { actor2_->LoadFromFile(file); });
    modelsInUse_.WeaponFile = file;
    if (weaponMaterials_) ShowModelMaterials(*actor2_, *weaponMaterials_);
    modelsInUse_.WeaponSkinFile =
        LoadSkin(*actor2_, options.WeaponSkin, options.Weapon.empty() ? kWeaponSkin : "", file, "weapon");
    // A weapon with animations of its own plays them by the character's
    // animation names; any other takes the character's frame ranges.
    weaponFollowsByName_ = !actor2_->Skeleton().Frames().empty();
    if (!weaponFollowsByName_) actor2_->SetAnimations(actor1_->Animations());
}

void TVeldtrunnerGame::TakeModelMaterials(TGLActor& actor, std::unique_ptr<TGLMaterialLibrary>& library,
                                          const std::string& file) {
    library = std::make_unique<TGLMaterialLibrary>();
    actor.SetMaterialLibrary(library.get());
    // A picture that cannot be read leaves its material untextured; said once for each picture.
    actor.SetTolerateMissingTextures(true);
    actor.OnMissingTexture = [this, file, said = std::set<std::string>()](TGLBaseMesh*, const std::string& picture,
                                                                          const std::string& material,
                                                                          const std::string& reason) mutable {
        if (!said.insert(picture).second) return;
        Notify("\"" + file + "\": the picture of material " + QuotedExcerpt(material) +
               " cannot be loaded, the material is drawn untextured: " + reason);
    };
}

void TVeldtrunnerGame::ShowModelMaterials(TGLActor& actor, TGLMaterialLibrary& library) {
    // As bright as the actor's own skin, filtered alike.
    const TColorVector emission = actor.Material().FrontProperties().Emission();
    for (int i = 0; i < library.Count(); ++i) {
        TGLMaterial& material = library.Materials(i).Material();
        material.FrontProperties().SetEmission(emission);
        material.Texture().SetMinFilter(miLinear);
    }
}

std::string TVeldtrunnerGame::LoadSkin(TGLActor& actor, const std::string& given, const std::string& builtIn,
                                       const std::string& modelFile, const std::string& what) {
    TGLTextureImage& image = actor.Material().Texture().Image();
    if (!given.empty()) {
        const std::string file = UserFile(given);
        ForFile(file, [&] { image.LoadFromFile(file); });
        return file;
    }
    if (!builtIn.empty()) {
        image.LoadFromFile(builtIn);
        return builtIn;
    }
    // The model's own materials show it (faces without one in light grey).
    if (BringsMaterials(modelFile)) {
        ShowUntextured(actor.Material());
        return {};
    }
    const std::vector<std::string> names = SkinNamesInside(modelFile);
    if (const auto found = FindSkinBeside(modelFile, names)) {
        const std::string file = found->string();
        ForFile(file, [&] { image.LoadFromFile(file); });
        return file;
    }
    ShowUntextured(actor.Material());
    std::string named = "it names no skin";
    if (!names.empty()) {
        named = "it names ";
        for (std::size_t i = 0; i < names.size(); ++i) named += (i ? ", \"" : "\"") + names[i] + "\"";
    }
    Notify("\"" + modelFile + "\": no skin found beside it (" + named + "): the " + what + " is drawn untextured; --" +
           (what == "weapon" ? "weapon-skin" : "skin") + " FILE gives one");
    return {};
}

std::optional<double> TVeldtrunnerGame::CharacterLowestPoint() const {
    const TGLBaseSceneObject* frame = anchor_->Parent();
    double lowest = std::numeric_limits<double>::infinity();
    const TMeshObjectList& objects = actor1_->MeshObjects();
    for (int i = 0; i < objects.Count(); ++i) {
        const TAffineVectorList& vertices = objects[i].Vertices();
        for (int k = 0; k < vertices.Count(); ++k) {
            TVector p = actor1_->LocalToWorld(PointMake(vertices.List()[k]));
            if (frame) p = frame->WorldToLocal(p);
            lowest = std::min<double>(lowest, p.y);
        }
    }
    if (lowest == std::numeric_limits<double>::infinity()) return std::nullopt;
    return lowest;
}
