/*
 * Builds the run report by reading the live window and its game, section by section, into one JSON
 * object. The small helpers turn vectors, rectangles, strip controls and projected points into
 * JSON; a thing that is absent is generally written as null rather than left out, so its key can
 * still be looked up. The workshop adds its part last. Turning the object into text and writing it
 * to disk are separate steps, which also serve the short report of a failed startup.
 */
#include "app/RunReport.h"

#include "animation/GLActor.h"
#include "app/GLViewer.h"
#include "app/VeldtrunnerWindow.h"
#include "app/Workshop.h"
#include "base/Exceptions.h"
#include "base/FileWriting.h"
#include "base/JsonText.h"
#include "game/VeldtrunnerGame.h"
#include "landscape/GLRandomHDS.h"
#include "models/GLVectorFileObjects.h"
#include "scene/GLSceneObject.h"
#include "terrain/GLTerrainRenderer.h"

#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <cmath>

namespace {

// Leaves out w; where the fourth component matters, as in the scale entries of the mushrooms, the
// four numbers are written out by hand.
nlohmann::json Vector3(const TVector& v) { return nlohmann::json::array({v.x, v.y, v.z}); }

// Where a world point shows in the 3D view, in pixels from its top left corner;
// null when the point lies outside the viewing volume.
nlohmann::json ScreenPosition(const TfVeldtrunner& window, const TVector& world) {
    // The point goes through the view matrix into the camera's space, then through the projection
    // matrix for the viewer's current size, and is divided by w to give coordinates from -1 to 1
    // across the viewing volume.
    const TGLCamera* camera = window.GLViewer1->Camera();
    const int width = window.GLViewer1->width(), height = window.GLViewer1->height();
    // Without a camera there is no projection, and a view with no width or height has no pixels to
    // name.
    if (!camera || width <= 0 || height <= 0) return nullptr;
    const TVector eye = VectorTransform(PointMake(AffineVectorMake(world)), camera->ViewMatrix());
    const TVector clip = VectorTransform(eye, camera->ProjectionMatrix(width, height));
    // With a perspective projection, w is zero or negative for points level with or behind the
    // eye; dividing by it would fail or mirror them into the picture.
    if (clip.w <= 0) return nullptr;
    const float x = clip.x / clip.w, y = clip.y / clip.w, z = clip.z / clip.w;
    // The test on z also drops points nearer than the near plane or beyond the far one. Whether
    // something else hides the point is not looked at.
    if (std::abs(x) > 1 || std::abs(y) > 1 || std::abs(z) > 1) return nullptr;
    // y points up in the projected coordinates but down in pixels, hence 1 - y. In a view of 800 x
    // 600, x = 0.5 and y = 0.5 give 1.5 / 2 * 800 = 600 and 0.5 / 2 * 600 = 150.
    return nlohmann::json::array({(x + 1) / 2 * width, (1 - y) / 2 * height});
}

nlohmann::json Rectangle(const QRect& r) {
    // The JSON library reads a list made up of pairs that begin with a string as an object; other
    // lists, such as the plain number pairs further down, become arrays.
    return {{"x", r.x()}, {"y", r.y()}, {"width", r.width()}, {"height", r.height()}};
}

// A control of the tool strip: its caption, its font and its place on the strip.
nlohmann::json PanelControl(const char* name, const QWidget& control, const QString& caption) {
    // family is the font asked for, shown_family the one the system really picked, so a
    // substituted font can be seen in the report. pixel_size is -1 when the font's size was set in
    // points.
    const QFont font = control.font();
    nlohmann::json entry = Rectangle(control.geometry());
    entry["name"] = name;
    entry["caption"] = caption.toStdString();
    entry["font"] = {
        {"family", font.family().toStdString()},
        {"pixel_size", font.pixelSize()},
        {"bold", font.bold()},
        {"shown_family", QFontInfo(font).family().toStdString()},
    };
    entry["size_hint"] = {control.sizeHint().width(), control.sizeHint().height()};
    return entry;
}

}  // namespace

nlohmann::json BuildRunReport(const TfVeldtrunner& window, int frames) {
    const TVeldtrunnerGame& game = window.Game();
    nlohmann::json report;
    report["caption"] = window.windowTitle().toStdString();
    report["frames"] = frames;
    report["view"] = game.Viewpoint() == TViewpoint::FirstPerson ? "first" : "third";
    report["mouse_look"] = window.CBMouseLook->isChecked();
    report["label3_bold"] = window.Label3->font().bold();
    report["label4_bold"] = window.Label4->font().bold();
    // The window as designed: the menu bar and the status bar are around it.
    const QRect client = window.ClientArea();
    report["window_size"] = {client.width(), client.height()};
    // Moves the panel into the client area's coordinates: with the client area starting at (0,
    // 20), a panel at (0, 20) is reported at (0, 0).
    report["panel"] = Rectangle(window.Panel1->geometry().translated(-client.topLeft()));
    // Has to follow the line above, which assigns the whole "panel" object and would wipe out
    // controls added earlier.
    report["panel"]["controls"] = {
        PanelControl("Label1", *window.Label1, window.Label1->text()),
        PanelControl("Label3", *window.Label3, window.Label3->text()),
        PanelControl("Label4", *window.Label4, window.Label4->text()),
        PanelControl("CBMouseLook", *window.CBMouseLook, window.CBMouseLook->text()),
    };
    report["anchor"] = {
        {"position", Vector3(game.DummyCube2().Position())},
        {"direction", Vector3(game.DummyCube2().Direction())},
        {"up", Vector3(game.DummyCube2().Up())},
    };
    report["camera_third"] = Vector3(game.camThirdPerson().WorldPosition());
    report["camera_first"] = Vector3(game.camFirstPerson().WorldPosition());
    if (const tGLFractalHDS* land = game.Landscape()) {
        report["landscape"] = {
            {"name", land->Name()},
            {"map_size", land->MapSize()},
            {"seed", land->Settings().Seed},
            {"min_height", land->Maps().MinHeight},
            {"max_height", land->Maps().MaxHeight},
            {"height_range", land->Maps().HeightRange},
            {"land_cover", land->Settings().LandCover},
        };
    } else {
        report["landscape"] = nullptr;
    }
    if (const std::optional<THeightmapInUse>& heightmap = game.HeightmapInUse()) {
        report["heightmap"] = {
            {"file", heightmap->File},
            {"width", heightmap->Width},
            {"height", heightmap->Height},
            {"format", HeightmapFormatName(heightmap->Format)},
        };
    } else {
        report["heightmap"] = nullptr;
    }
    const TGLTerrainRenderer& terrain = game.GLTerrainRenderer1();
    report["terrain"] = {
        {"tile_size", terrain.TileSize()},
        {"tiles_per_texture", terrain.TilesPerTexture()},
        {"tiles_held", terrain.HeldTileCount()},
        {"triangles_drawn", terrain.TrianglesDrawn()},
        {"materials", game.GLMaterialLibrary1().Count()},
    };
    // The models in use (null: none) and the animation names chosen.
    const TModelsInUse& models = game.ModelsInUse();
    // An empty file name means no such model is in use and becomes null; the two animation names
    // below are written as they are, even when empty.
    const auto fileOrNull = [](const std::string& file) {
        return file.empty() ? nlohmann::json(nullptr) : nlohmann::json(file);
    };
    report["character_file"] = fileOrNull(models.CharacterFile);
    report["skin_file"] = fileOrNull(models.SkinFile);
    report["animations_file"] = fileOrNull(models.AnimationsFile);
    report["weapon_file"] = fileOrNull(models.WeaponFile);
    report["weapon_skin_file"] = fileOrNull(models.WeaponSkinFile);
    report["scenery_file"] = fileOrNull(models.SceneryFile);
    report["stand_animation"] = models.StandAnimation;
    report["run_animation"] = models.RunAnimation;
    // The fitted scales: the character's (uniform) and the scenery model's.
    report["character_scale"] = Vector3(game.Actor1().Scale());
    report["scenery_scale"] = Vector3(game.ffMushroom().Scale());
    // The ground under the anchor, in the anchor's coordinates (as the ground following computes it).
    report["ground_height_at_anchor"] = static_cast<float>(game.GroundHeightAtAnchor());
    const TGLActor& character = game.Actor1();
    report["actor"] = {
        {"animation", character.CurrentAnimationName()},
        {"current_frame", character.CurrentFrame()},
        {"next_frame", character.UpcomingFrame()},
        {"start_frame", character.StartFrame()},
        {"end_frame", character.EndFrame()},
        {"interval", character.Interval()},
        {"visible", character.Visible()},
        {"triangle_count", character.MeshObjects().TriangleCount()},
        {"frame_count", character.FrameCount()},
        {"scale", Vector3(character.Scale())},
    };
    // Where the character's lowest point is, to compare with ground_height_at_anchor.
    const std::optional<double> lowest = game.CharacterLowestPoint();
    // Added once "actor" has been assigned as a whole. Both branches are spelled as json because
    // the conditional operator needs one common type.
    report["actor"]["lowest_point"] = lowest ? nlohmann::json(static_cast<float>(*lowest)) : nlohmann::json(nullptr);
    report["weapon"] = {
        {"current_frame", game.Actor2().CurrentFrame()},
        {"interval", game.Actor2().Interval()},
    };
    // The mushroom copies in the order they were placed.
    nlohmann::json mushrooms = nlohmann::json::array();
    for (int i = 0; i < game.dcMushroom().Count(); ++i) {
        // Children of another type are skipped, so a place in the array can differ from the
        // child's index.
        const auto* copy = dynamic_cast<const TGLProxyObject*>(&game.dcMushroom().Children(i));
        if (!copy) continue;
        const TVector scale = copy->Scale();
        mushrooms.push_back({
            {"position", Vector3(copy->WorldPosition())},
            {"scale", {scale.x, scale.y, scale.z, scale.w}},
            {"roll", copy->RollAngle()},
            {"screen", ScreenPosition(window, copy->WorldPosition())},
        });
    }
    report["mushrooms"] = mushrooms;
    if (const TGLFreeForm* model = &game.ffMushroom()) {
        const TVector scale = model->Scale();
        report["mushroom_model"] = {
            {"position", Vector3(model->WorldPosition())},
            {"scale", {scale.x, scale.y, scale.z, scale.w}},
            {"screen", ScreenPosition(window, model->WorldPosition())},
            {"mesh_objects", model->MeshObjects().Count()},
        };
    } else {
        report["mushroom_model"] = nullptr;
    }
    // A default-constructed json is null, so a run that started properly still has the key.
    report["startup_error"] = window.StartupError() ? nlohmann::json(*window.StartupError()) : nlohmann::json();
    window.Workshop().AddToReport(report);
    return report;
}

// Uses the same two keys as the full report, so a reader can test "startup_error" without knowing
// which kind it has.
nlohmann::json BuildStartupFailureReport(const std::string& reason) {
    return {{"frames", 0}, {"startup_error", reason}};
}

std::string RunReportText(const nlohmann::json& report) { return DumpJson(report, 2) + "\n"; }

void WriteRunReport(const nlohmann::json& report, const std::string& path) {
    // The text is complete before the file is touched, so a failure while building it leaves an
    // existing report alone.
    WriteFileAtomically(path, RunReportText(report));
}
