/*
 * Feeds small generated MD2 models to an actor and checks the animation list, frame range and
 * events that loading leaves behind. The frame names are turned into animations: neighbouring
 * frames that share a name apart from its numbering form one range. A load also returns the actor
 * to its first frame, so tests first bring it into another state and then look for traces of that
 * state.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ActorFixtures.h"
#include "MD2Writer.h"
#include "animation/GLActor.h"
#include "base/Exceptions.h"

namespace {

struct Range {
    std::string name;
    int start, end;
    bool operator==(const Range&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Range& r) { return out << r.name << " " << r.start << ".." << r.end; }

std::vector<Range> Ranges(const TActorAnimations& list) {
    std::vector<Range> ranges;
    for (int i = 0; i < list.Count(); ++i) {
        const TActorAnimation& a = list.Items(i);
        // Range has no reference here, so it is checked on the way out of the list.
        EXPECT_EQ(a.Reference(), aarMorph);
        ranges.push_back({a.Name(), a.StartFrame(), a.EndFrame()});
    }
    return ranges;
}

// Counts from 1, as in "stand01" to "stand40" or "run1" to "run6"; the padding zero goes to
// numbers below 10, and only on request.
std::vector<std::string> Numbered(const std::string& stem, int count, bool twoDigits) {
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i) {
        const std::string number = std::to_string(i);
        names.push_back(stem + (twoDigits && i < 10 ? "0" : "") + number);
    }
    return names;
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void LoadMD2(TGLActor& actor, const std::vector<std::string>& frameNames) {
    MD2Fixture fixture = SmallMD2(frameNames);
    if (frameNames.empty()) fixture.triangles.clear();  // no frames, no vertices to index
    std::istringstream stream(MakeMD2(fixture));
    actor.LoadFromStream("model.md2", stream);
}

}  // namespace

TEST(ActorLoading, FrameNamesBecomeAnimations) {
    struct Case {
        const char* what;
        std::vector<std::string> frameNames;
        std::vector<Range> animations;
    };
    // A new range opens when the stripped name is not in the list yet, compared without regard to
    // case. In walk1, jump1, walk2 the third frame brings back a known name, so it opens nothing
    // and falls to jump, which ends at 2.
    const Case cases[] = {
        {"stand and run",
         Concat(Numbered("stand", 40, true), Numbered("run", 6, false)),
         {{"stand", 0, 39}, {"run", 40, 45}}},
        {"first spelling wins", {"Stand01", "stand02"}, {{"Stand", 0, 1}}},
        {"no digit: one character goes", {"pain"}, {{"pai", 0, 0}}},
        {"a name that comes back adds nothing", {"walk1", "jump1", "walk2"}, {{"walk", 0, 0}, {"jump", 1, 2}}},
        {"no frames", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestActor actor;
        actor.Animations().Add().SetName("old");
        LoadMD2(actor, c.frameNames);
        EXPECT_EQ(Ranges(actor.Animations()), c.animations);
        const int frames = static_cast<int>(c.frameNames.size());
        EXPECT_EQ(actor.FrameCount(), frames);
        EXPECT_EQ(actor.StartFrame(), 0);
        // A model without frames gives an end of -1, while start and current stay at 0.
        EXPECT_EQ(actor.EndFrame(), frames - 1);
        EXPECT_EQ(actor.CurrentFrame(), 0);
    }
}

TEST(ActorLoading, LoadingResetsTheRangeAndAddingKeepsTheAnimations) {
    TestActor actor;
    int frameChanged = 0;
    actor.OnFrameChanged = [&](TGLActor&) { ++frameChanged; };
    LoadMD2(actor, {"stand01", "stand02", "stand03", "run1", "run2"});
    EXPECT_EQ(frameChanged, 1);
    actor.PlayAnimation("run", false);
    // Moves off frame 0, so that the next load visibly returns to it.
    actor.SetCurrentFrame(4);
    frameChanged = 0;

    // Added data goes through the same reset; its own frame names replace the list.
    std::istringstream more(MakeMD2(SmallMD2({"jump1", "jump2", "jump3", "jump4", "jump5", "jump6"})));
    actor.AddDataFromStream("more.md2", more);
    EXPECT_EQ(frameChanged, 1);
    EXPECT_EQ(actor.FrameCount(), 5);  // the smaller of the two mesh objects' frame counts
    EXPECT_EQ(actor.EndFrame(), 4);
    EXPECT_EQ(actor.CurrentFrame(), 0);
    // The added file has six jump frames, but the range stops at 4, the last frame both mesh
    // objects have.
    EXPECT_EQ(Ranges(actor.Animations()), (std::vector<Range>{{"jump", 0, 4}}));

    // An empty file name loads nothing and keeps the animations.
    std::istringstream unused("");
    actor.LoadFromStream("", unused);
    EXPECT_EQ(actor.Animations().Count(), 1);
    EXPECT_EQ(actor.MeshObjects().Count(), 2);
}

TEST(ActorLoading, ARejectedFileLeavesNoAnimations) {
    struct Case {
        const char* what;
        std::string fileName;
        std::string bytes;
    };
    const std::string model = MakeMD2(SmallMD2({"stand01", "stand02"}));
    const Case cases[] = {
        {"unknown extension", "model.xyz", model},
        {"truncated", "model.md2", model.substr(0, model.size() / 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestActor actor;
        LoadMD2(actor, {"walk1", "walk2"});
        // With smoothing this leaves walk pending, a pointer into the list that the failed load
        // empties; it must be dropped along with the item.
        actor.PlayAnimation("walk", true);
        std::istringstream stream(c.bytes);
        EXPECT_THROW(actor.LoadFromStream(c.fileName, stream), Exception);
        EXPECT_EQ(actor.Animations().Count(), 0);
        EXPECT_EQ(actor.PendingAnimation(), nullptr);
    }
}
