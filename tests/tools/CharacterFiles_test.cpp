/*
 * Checks the generated character and weapon models, their skin and the animation list against one
 * table of expected animations. The suite set-up builds both models once, parses the bytes in two
 * ways and copies the vertices into frame lists that the fixture's tests share and only read.
 * Tests look up a frame range by animation name, then measure bounds, movement, winding or colour
 * over those frames. The last two tests need no fixture and work on the data files' own bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "Md2TestFile.h"
#include "TestJPEG.h"
#include "animation/ActorAnimations.h"
#include "models/FileMD2.h"
#include "tools/assets/CharacterFiles.h"
#include "tools/assets/DataFile.h"
#include "tools/assets/Humanoid.h"

namespace {

// The player animations as the program expects them: name, frame-name
// prefix, digits of the frame number, first and last frame.
struct ExpectedAnimation {
    const char* name;
    const char* prefix;
    // The least width, filled with zeros: with 2 the seventh frame is numbered 07, with 1 it is 7.
    int digits;
    // Both ends are inclusive and count frames of the whole model, while the numbers in the frame
    // names start again at 1 for each animation.
    int first;
    int last;
};
// Rows follow each other without gaps from frame 0 to 197, and tests compare them by position, so
// both the order and the ranges matter. A changed range shifts every later row.
const ExpectedAnimation kExpected[] = {
    {"stand", "stand", 2, 0, 39},      {"run", "run", 1, 40, 45},           {"attack", "attack", 1, 46, 53},
    {"pain1", "pain1", 2, 54, 57},     {"pain2", "pain2", 2, 58, 61},       {"pain3", "pain3", 2, 62, 65},
    {"jump", "jump", 1, 66, 71},       {"flip", "flip", 2, 72, 83},         {"salute", "salute", 2, 84, 94},
    {"taunt", "taunt", 2, 95, 111},    {"wave", "wave", 2, 112, 122},       {"point", "point", 2, 123, 134},
    {"crstnd", "crstnd", 2, 135, 153}, {"crwalk", "crwalk", 1, 154, 159},   {"crattak", "crattak", 1, 160, 168},
    {"crpain", "crpain", 1, 169, 172}, {"crdeath", "crdeath", 1, 173, 177}, {"death1", "death1", 2, 178, 183},
    {"death2", "death2", 2, 184, 189}, {"death3", "death3", 2, 190, 197},
};

// Throws on an unknown name, so a misspelt animation fails the test instead of checking some other
// frames.
const ExpectedAnimation& Animation(const std::string& name) {
    for (const ExpectedAnimation& a : kExpected) {
        if (a.name == name) return a;
    }
    throw std::runtime_error("no animation " + name);
}

using Frame = std::vector<std::array<float, 3>>;

// Starts inside out, so the first vertex replaces both ends on every axis. A box of no vertices
// stays inside out, with low above high.
struct Box {
    std::array<float, 3> low{1e9f, 1e9f, 1e9f}, high{-1e9f, -1e9f, -1e9f};
};
Box Bounds(const Frame& frame) {
    Box box;
    for (const auto& p : frame) {
        for (int k = 0; k < 3; ++k) {
            box.low[k] = std::min(box.low[k], p[k]);
            box.high[k] = std::max(box.high[k], p[k]);
        }
    }
    return box;
}

// Mean distance a vertex moves from one frame to another.
double MeanMove(const Frame& a, const Frame& b) {
    // Vertices are paired by index, so both frames must come from the same model, and the division
    // needs at least one vertex.
    double sum = 0;
    for (size_t v = 0; v < a.size(); ++v) sum += std::hypot(a[v][0] - b[v][0], a[v][1] - b[v][1], a[v][2] - b[v][2]);
    return sum / a.size();
}

// The models are made once for the whole suite and read back twice: by the
// project's MD2 reader (geometry) and through the header's offsets (names).
class CharacterFiles : public testing::Test {
protected:
    // Everything is allocated before the first assertion, because a failed ASSERT_TRUE returns
    // from here at once. The frame lists then stay empty, and the tear-down can still delete every
    // object.
    static void SetUpTestSuite() {
        character_ = new Md2TestFile;
        weapon_ = new Md2TestFile;
        characterReader_ = new TFileMD2;
        weaponReader_ = new TFileMD2;
        characterFrames_ = new std::vector<Frame>;
        weaponFrames_ = new std::vector<Frame>;
        const std::vector<uint8_t> characterBytes = CharacterModelFile().Make();
        const std::vector<uint8_t> weaponBytes = WeaponModelFile().Make();
        ASSERT_TRUE(md2test::Parse(characterBytes, *character_));
        ASSERT_TRUE(md2test::Parse(weaponBytes, *weapon_));
        Read(characterBytes, *characterReader_, *characterFrames_);
        Read(weaponBytes, *weaponReader_, *weaponFrames_);
    }
    static void TearDownTestSuite() {
        delete character_;
        delete weapon_;
        delete characterReader_;
        delete weaponReader_;
        delete characterFrames_;
        delete weaponFrames_;
    }
    static void Read(const std::vector<uint8_t>& bytes, TFileMD2& reader, std::vector<Frame>& frames) {
        // The string is built from the byte range, not from a C string, so zero bytes within the
        // model are kept.
        std::istringstream stream(std::string(bytes.begin(), bytes.end()));
        reader.LoadFromStream(stream);
        // Appends frames in file order, so an index into the list is the model's frame number and
        // the inner index is the reader's vertex number.
        for (int f = 0; f < reader.FrameCount(); ++f) {
            Frame frame;
            for (int v = 0; v < reader.VertexCount(); ++v) {
                const TAffineVector& p = reader.Frame(f)[v];
                frame.push_back({p.x, p.y, p.z});
            }
            frames.push_back(std::move(frame));
        }
    }
    // The index is not checked, so it must be below the number of frames that were read.
    static const Frame& CharacterFrame(int n) { return (*characterFrames_)[n]; }

    static Md2TestFile* character_;
    static Md2TestFile* weapon_;
    static TFileMD2* characterReader_;
    static TFileMD2* weaponReader_;
    static std::vector<Frame>* characterFrames_;
    static std::vector<Frame>* weaponFrames_;
};
Md2TestFile* CharacterFiles::character_ = nullptr;
Md2TestFile* CharacterFiles::weapon_ = nullptr;
TFileMD2* CharacterFiles::characterReader_ = nullptr;
TFileMD2* CharacterFiles::weaponReader_ = nullptr;
std::vector<Frame>* CharacterFiles::characterFrames_ = nullptr;
std::vector<Frame>* CharacterFiles::weaponFrames_ = nullptr;

}  // namespace

// Builds the full list of names from the table and compares it with the names in both files, then
// checks that the reader groups them into the same animations.
TEST_F(CharacterFiles, FramesAreNamedInThePlayerOrder) {
    std::vector<std::string> expected;
    for (const ExpectedAnimation& a : kExpected) {
        for (int frame = a.first; frame <= a.last; ++frame) {
            char number[8];
            // Frame 0 becomes stand01, frame 40 run1 and frame 54 pain101: the prefix pain1
            // followed by the number 01.
            std::snprintf(number, sizeof number, "%0*d", a.digits, frame - a.first + 1);
            expected.push_back(std::string(a.prefix) + number);
        }
    }
    ASSERT_EQ(expected.size(), 198u);
    EXPECT_EQ(character_->frameNames, expected);
    // The weapon has frames 0 to 172 only, which ends with the last frame of crpain and leaves out
    // the crouched and standing deaths.
    expected.resize(173);
    EXPECT_EQ(weapon_->frameNames, expected);
    EXPECT_EQ(character_->skinNames, std::vector<std::string>{"waste.jpg"});
    EXPECT_EQ(weapon_->skinNames, std::vector<std::string>{"WeaponWaste.jpg"});

    // The reader derives the same twenty animations from the frame names.
    const std::vector<FrameNameEntry>& names = characterReader_->AnimationNames();
    // Must stop the test on a mismatch, since the loop below indexes the table by the reader's
    // count.
    ASSERT_EQ(names.size(), 20u);
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(names[i].Name, kExpected[i].name);
        EXPECT_EQ(names[i].FirstFrame, kExpected[i].first);
    }
    EXPECT_EQ(weaponReader_->AnimationNames().size(), 16u);  // up to crpain
}

TEST_F(CharacterFiles, CharacterIsALowPolyFigureThatStaysInItsBox) {
    EXPECT_GE(characterReader_->TriangleCount(), 200);
    EXPECT_LE(characterReader_->TriangleCount(), 1000);
    EXPECT_LE(characterReader_->VertexCount(), 2048);
    // Guards the loop, which indexes both the frame list and the frame names up to 197.
    ASSERT_EQ(characterReader_->FrameCount(), 198);
    for (int f = 0; f < 198; ++f) {
        const Box box = Bounds(CharacterFrame(f));
        for (int k = 0; k < 3; ++k) {
            EXPECT_GE(box.low[k], kCharacterBounds.Low[k]) << character_->frameNames[f] << " axis " << k;
            EXPECT_LE(box.high[k], kCharacterBounds.High[k]) << character_->frameNames[f] << " axis " << k;
        }
        // Never below the ground, whatever it does.
        EXPECT_GE(box.low[2], -24.5f) << character_->frameNames[f];
    }
}

TEST_F(CharacterFiles, StandingFiguresAreAbout56TallWithTheirFeetOnTheGround) {
    for (const char* name : {"stand", "run", "attack", "salute", "wave", "point"}) {
        const ExpectedAnimation& a = Animation(name);
        for (int f = a.first; f <= a.last; ++f) {
            // The ground is at z = -24, so a standing figure 56 tall reaches up to about z = 32.
            const Box box = Bounds(CharacterFrame(f));
            // Running has a short flight between strides.
            EXPECT_NEAR(box.low[2], -24, name == std::string("run") ? 1.8 : 0.3) << character_->frameNames[f];
            // Height is checked for the standing frames only; the other animations are held just
            // to the ground level.
            if (name == std::string("stand")) {
                EXPECT_NEAR(box.high[2] - box.low[2], 56, 3) << character_->frameNames[f];
            }
        }
    }
    // Facing +x: the toes (the vertices near the ground) reach further forwards than backwards.
    double sumX = 0;
    int count = 0;
    for (const auto& p : CharacterFrame(0)) {
        // Takes the vertices less than 1.5 above the ground, and the mean of their x must lie in
        // front of the origin.
        if (p[2] < -22.5) {
            sumX += p[0];
            ++count;
        }
    }
    // Without any vertex near the ground the mean below would divide by zero.
    ASSERT_GT(count, 0);
    EXPECT_GT(sumX / count, 0.5);
}

// Loops lead back to their first frame: the step from the last frame to the
// first is no bigger than the steps within the cycle.
TEST_F(CharacterFiles, LoopingCyclesClose) {
    for (const char* name : {"stand", "run", "crstnd", "crwalk"}) {
        const ExpectedAnimation& a = Animation(name);
        double largestStep = 0;
        // Stops one short of the last frame, as each step reaches to the next one. The run, frames
        // 40 to 45, has five such steps, and the step from 45 back to 40 is compared with the
        // largest of them.
        for (int f = a.first; f < a.last; ++f)
            largestStep = std::max(largestStep, MeanMove(CharacterFrame(f), CharacterFrame(f + 1)));
        // A frozen cycle would pass the closing check with 0 against 0, so some movement is
        // required first.
        EXPECT_GT(largestStep, 0.05) << name << " does not move";
        EXPECT_LE(MeanMove(CharacterFrame(a.last), CharacterFrame(a.first)), largestStep * 1.05) << name;
    }
    // The run is a real stride: the feet move a good deal within the cycle.
    const ExpectedAnimation& run = Animation("run");
    double widest = 0;
    for (int f = run.first; f <= run.last; ++f)
        widest = std::max(widest, MeanMove(CharacterFrame(run.first), CharacterFrame(f)));
    EXPECT_GT(widest, 3);
}

TEST_F(CharacterFiles, DeathsEndLyingOnTheGroundAndJumpsLeaveIt) {
    for (const char* name : {"crdeath", "death1", "death2", "death3"}) {
        // Only the final pose counts: it must be flat, under 22 high against 56 when standing, and
        // over 40 long in x or y, whichever way the body fell.
        const Box box = Bounds(CharacterFrame(Animation(name).last));
        EXPECT_NEAR(box.low[2], -24, 0.3) << name;
        EXPECT_LT(box.high[2] - box.low[2], 22) << name << " is not lying down";
        EXPECT_GT(std::max(box.high[0] - box.low[0], box.high[1] - box.low[1]), 40) << name;
    }
    for (const char* name : {"jump", "flip"}) {
        const ExpectedAnimation& a = Animation(name);
        float highest = -100;
        // Takes the lowest vertex of each frame and keeps the highest of these, so one frame with
        // the whole body above z = -16 is enough.
        for (int f = a.first; f <= a.last; ++f) highest = std::max(highest, Bounds(CharacterFrame(f)).low[2]);
        EXPECT_GT(highest, -24 + 8) << name << " never leaves the ground";
    }
}

// The reader turns the file's corners round; its order must wind every
// triangle counter-clockwise from outside, so the body encloses a positive volume.
TEST_F(CharacterFiles, TrianglesFaceOutwardsAfterTheReadersReversal) {
    for (const TFileMD2* model : {characterReader_, weaponReader_}) {
        const TAffineVector* frame = model->Frame(0);
        double volume = 0;
        for (const TMD2Triangle& t : model->Triangles()) {
            const TAffineVector &a = frame[t.Corners[0].VertexIndex], &b = frame[t.Corners[1].VertexIndex],
                                &c = frame[t.Corners[2].VertexIndex];
            // Adds the triple product of a, b and c, six times the signed volume of the
            // tetrahedron they form with the origin. Corners (1,0,0), (0,1,0), (0,0,1) give 1, a
            // volume of 1/6; swapping two corners gives -1. Over a closed surface the parts
            // outside the body cancel.
            volume += a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x);
        }
        // The least volume differs by model because the weapon is far smaller than the body.
        EXPECT_GT(volume / 6, model == characterReader_ ? 1000 : 5);
    }
}

// Pairs weapon frame f with character frame f, which works because the weapon's frames are the
// first 173 of the character's, in the same order.
TEST_F(CharacterFiles, WeaponStaysInTheRightHand) {
    ASSERT_EQ(weaponFrames_->size(), 173u);
    for (int f = 0; f < 173; ++f) {
        // The grip sits in the fist: some weapon vertex is within reach of the body in every frame.
        double nearest = 1e9;
        // Compares every weapon vertex with every body vertex, so the distance is between vertices
        // and not between surfaces.
        for (const auto& w : (*weaponFrames_)[f]) {
            for (const auto& c : CharacterFrame(f))
                nearest = std::min(nearest, static_cast<double>(std::hypot(w[0] - c[0], w[1] - c[1], w[2] - c[2])));
        }
        EXPECT_LT(nearest, 1.5) << weapon_->frameNames[f];
        // Right hand: on the -y side of the body when standing.
        if (f < 40) {
            EXPECT_LT(Bounds((*weaponFrames_)[f]).high[1], 0) << weapon_->frameNames[f];
        }
    }
    // It moves with the hand: aiming raises it.
    EXPECT_GT(Bounds((*weaponFrames_)[Animation("attack").first + 3]).low[2], Bounds((*weaponFrames_)[0]).low[2] + 5);
}

// Where the texture coordinates point the skin shows the right thing: hair on
// the crown, red shirt on the chest, dark soles under the boots.
TEST_F(CharacterFiles, SkinShowsClothesAndHeadWhereTheTextureCoordinatesPoint) {
    const TestJpegPicture skin = DecodeTestJPEG(CharacterSkinFile().Make());
    ASSERT_EQ(skin.width, character_->header.SkinWidth);
    ASSERT_EQ(skin.height, character_->header.SkinHeight);
    // These are the file's own whole-pixel coordinates, so the skin's width and height themselves
    // are already out of range.
    for (const auto& tc : character_->texCoords) {
        EXPECT_GE(tc[0], 0);
        EXPECT_LT(tc[0], skin.width);
        EXPECT_GE(tc[1], 0);
        EXPECT_LT(tc[1], skin.height);
    }
    // The reader's texture coordinates are fractions of the skin.
    const TAffineVector* frame = characterReader_->Frame(0);
    // Averages the skin's pixels under the three corners, a third each; the pixel at the middle of
    // the triangle is not read.
    auto colourAtCentre = [&](const TMD2Triangle& t) {
        std::array<double, 3> rgb{};
        for (const TMD2Corner& corner : t.Corners) {
            // A fraction of exactly 1 would give the column just past the edge, so it is clamped
            // to the last one.
            const int x = std::clamp(static_cast<int>(corner.S * skin.width), 0, skin.width - 1);
            const int y = std::clamp(static_cast<int>(corner.T * skin.height), 0, skin.height - 1);
            for (int k = 0; k < 3; ++k) rgb[k] += skin.At(x, y)[k] / 3.0;
        }
        return rgb;
    };
    auto centre = [&](const TMD2Triangle& t) {
        std::array<double, 3> p{};
        for (const TMD2Corner& corner : t.Corners) {
            const TAffineVector& v = frame[corner.VertexIndex];
            p[0] += v.x / 3.0;
            p[1] += v.y / 3.0;
            p[2] += v.z / 3.0;
        }
        return p;
    };
    // Counted so that the colour checks cannot pass merely because no triangle fell into a region.
    int crown = 0, chest = 0, sole = 0;
    for (size_t t = 0; t < characterReader_->Triangles().size(); ++t) {
        const auto p = centre(characterReader_->Triangles()[t]);
        const auto rgb = colourAtCentre(characterReader_->Triangles()[t]);
        if (p[2] > 30) {  // top of the head: dark hair
            // The sum of three channels runs to 765, so 330 means an average of 110 per channel.
            EXPECT_LT(rgb[0] + rgb[1] + rgb[2], 330) << "crown triangle " << t;
            ++crown;
        } else if (p[2] > 6 && p[2] < 14 && p[0] > 3 && std::abs(p[1]) < 3) {  // front of the chest: red shirt
            // Red must be more than twice green: 150 against 70 passes, 150 against 80 does not.
            EXPECT_GT(rgb[0], 2 * rgb[1]) << "chest triangle " << t;
            ++chest;
        } else if (p[2] < -23.5) {  // under the boots: dark soles
            EXPECT_LT(rgb[0] + rgb[1] + rgb[2], 200) << "sole triangle " << t;
            ++sole;
        }
    }
    EXPECT_GT(crown, 3);
    EXPECT_GT(chest, 1);
    EXPECT_GT(sole, 1);
}

TEST(CharacterDataFiles, AreTheSameOnEveryCallAndListedByTheTool) {
    for (const DataFile& file :
         {CharacterModelFile(), CharacterSkinFile(), WeaponModelFile(), WeaponSkinFile(), AnimationListFile()}) {
        // Makes the file twice and compares all bytes, so output that varied between two calls
        // would fail.
        EXPECT_EQ(file.Make(), file.Make()) << file.FileName;
        bool listed = false;
        for (const DataFile& known : AllDataFiles()) listed = listed || known.FileName == file.FileName;
        EXPECT_TRUE(listed) << file.FileName;
    }
}

TEST(CharacterDataFiles, AnimationListIsTheTwentyPlayerAnimations) {
    const DataFile file = AnimationListFile();
    EXPECT_EQ(file.FileName, "Quake2Animations.aaf");
    const std::vector<uint8_t> bytes = file.Make();
    const std::string text(bytes.begin(), bytes.end());
    // The text is compared byte for byte, line ends included: a header, the count, then lines such
    // as stand,0,39.
    std::string expected = "AAF\r\n20\r\n";
    for (const ExpectedAnimation& a : kExpected)
        expected += std::string(a.name) + "," + std::to_string(a.first) + "," + std::to_string(a.last) + "\r\n";
    EXPECT_EQ(text, expected);

    TActorAnimations animations(nullptr);
    std::istringstream stream(text);
    animations.LoadFromStream(stream);
    // The loop below asks for twenty items by index, so a wrong count has to end the test here.
    ASSERT_EQ(animations.Count(), 20);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(animations.Items(i).Name(), kExpected[i].name);
        EXPECT_EQ(animations.Items(i).StartFrame(), kExpected[i].first);
        EXPECT_EQ(animations.Items(i).EndFrame(), kExpected[i].last);
        // The list's lines hold only a name and two frames, so the morph reference comes from
        // loading and not from the text.
        EXPECT_EQ(animations.Items(i).Reference(), aarMorph);
    }
}
