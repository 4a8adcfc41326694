/*
 * Loads animation lists from text in memory or on disk and checks the resulting items, the error
 * message and the line the load stopped on; further tests cover the range setters, the lookups and
 * copying. A fake owner supplies the frame counts against which an item clamps its range, and
 * receives the address of an item being destroyed. Items are compared as value copies, so one
 * comparison covers name, range and reference. In each test the owner is declared ahead of the
 * list that is given its address, and so outlives it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TempDirectory.h"
#include "animation/ActorAnimations.h"
#include "base/Exceptions.h"
#include "base/TextReading.h"
#include "scene/DataFile.h"

namespace {

// An owner with fixed frame counts that records the items it is told about.
class FakeOwner : public TActorAnimationsOwner {
public:
    int morphFrames = 0;
    int skeletonFrames = 0;
    // Addresses of items that are gone by the time a test looks; they are compared as values and
    // must not be dereferenced.
    std::vector<const TActorAnimation*> destroyed;

    int MorphFrameCount() const override { return morphFrames; }
    int SkeletonFrameCount() const override { return skeletonFrames; }
    void AnimationDestroying(const TActorAnimation& item) override { destroyed.push_back(&item); }
};

struct Range {
    std::string name;
    int start, end;
    TActorAnimationReference reference;
    bool operator==(const Range&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Range& r) {
    return out << r.name << " " << r.start << ".." << r.end << " ref " << r.reference;
}

std::vector<Range> Ranges(const TActorAnimations& list) {
    std::vector<Range> ranges;
    for (int i = 0; i < list.Count(); ++i) {
        const TActorAnimation& a = list.Items(i);
        ranges.push_back({a.Name(), a.StartFrame(), a.EndFrame(), a.Reference()});
    }
    return ranges;
}

// Joins lines, each ended by CR LF.
std::string Aaf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// Loads text; returns the error message, or "" when it loaded.
std::string Load(TActorAnimations& list, const std::string& text) {
    std::istringstream stream(text);
    try {
        list.LoadFromStream(stream);
        return "";
    } catch (const EAssertionFailed& e) {
        // An assertion gets a prefix of its own, so it cannot pass for one of the plain messages a
        // malformed file is expected to give. An exception of another type leaves the function and
        // fails the test.
        return std::string("assert: ") + e.what();
    } catch (const Exception& e) {
        return e.what();
    }
}

}  // namespace

// Lines without a fourth field refer to the morph frames and keep their numbers as written: with
// 10 frames, a clamp would have turned 0..39 into 0..9 and 40..45 into 9..9.
TEST(AAFFile, TheExampleFileLoadsUnclamped) {
    FakeOwner owner;
    owner.morphFrames = 10;  // fewer frames than the file names
    TActorAnimations list(&owner);
    EXPECT_EQ(Load(list, Aaf({"AAF", "2", "stand,0,39", "run,40,45"})), "");
    const std::vector<Range> expected = {{"stand", 0, 39, aarMorph}, {"run", 40, 45, aarMorph}};
    EXPECT_EQ(Ranges(list), expected);
}

// Each case starts from a list holding one item and loads the text into it.
TEST(AAFFile, LoadsWhatItCanAndReportsWhatIsWrong) {
    const Range stand{"stand", 0, 39, aarMorph};
    struct Case {
        const char* what;
        std::string text;
        std::vector<Range> ranges;
        std::string error;  // "" for none
        // Counted from 1 for the header. After an error it is the line at fault, otherwise the
        // last one read, so a file with count 0 ends on 2.
        int lastLine;       // the line the load ended on
    };
    // The expected ranges show how far a load gets. An item joins the list before its fields are
    // checked, then takes name, start, end and reference in turn: "jump,66,$" fails at the end
    // frame and leaves jump at 66..0, while a line of two fields leaves an unnamed 0..0 item. A
    // line lacking its CR LF fails earlier and adds no item. The line of zero bytes is (1 << 20) +
    // 1 = 1048577 long, one more than the limit.
    const Case cases[] = {
        {"lower-case header", Aaf({"aaf", "1", "stand,0,39"}), {}, "the first line is not \"AAF\": not an animation list", 1},
        {"header with a trailing blank", Aaf({"AAF ", "1", "stand,0,39"}), {}, "the first line is not \"AAF\": not an animation list", 1},
        {"count 0 reads nothing more", Aaf({"AAF", "0", "garbage"}) + "no CR LF", {}, "", 2},
        {"negative count", Aaf({"AAF", "-3"}), {}, "", 2},
        {"hexadecimal count", Aaf({"AAF", "  $1", "stand,0,39"}), {stand}, "", 3},
        {"lines after the count are not read", Aaf({"AAF", "1", "stand,0,39", "jump"}) + "x", {stand}, "", 3},
        {"bad count", Aaf({"AAF", "2x", "stand,0,39"}), {}, "'2x' is not a valid integer value", 2},
        {"two fields",
         Aaf({"AAF", "2", "stand,0,39", "jump,66"}),
         {stand, {"", 0, 0, aarMorph}},
         "an animation line needs a name, a first and a last frame; this one has 2 fields",
         4},
        {"bad start frame",
         Aaf({"AAF", "2", "stand,0,39", "jump,x,71"}),
         {stand, {"jump", 0, 0, aarMorph}},
         "'x' is not a valid integer value",
         4},
        {"bad end frame",
         Aaf({"AAF", "1", "jump,66,$"}),
         {{"jump", 66, 0, aarMorph}},
         "'$' is not a valid integer value",
         3},
        {"unknown reference word",
         Aaf({"AAF", "1", "jump,66,71,bones"}),
         {{"jump", 66, 71, aarMorph}},
         "the fourth field \"bones\" is neither \"morph\" nor \"skeleton\"",
         3},
        {"reference word in any case", Aaf({"AAF", "1", "jump 66 71 MoRpH"}), {{"jump", 66, 71, aarMorph}}, "", 3},
        {"five fields: the fourth is not examined",
         Aaf({"AAF", "2", "jump,66,71,morph,extra", "hop,66,71,anything,extra"}),
         {{"jump", 66, 71, aarMorph}, {"hop", 66, 71, aarMorph}},
         "",
         4},
        {"quoted name", Aaf({"AAF", "1", "\"big, jump\" , 1 ,2"}), {{"big, jump", 1, 2, aarMorph}}, "", 3},
        {"unclosed quote",
         Aaf({"AAF", "1", "\"jump,1,2"}),
         {{"", 0, 0, aarMorph}},
         "an animation line needs a name, a first and a last frame; this one has 1 field",
         3},
        {"empty file", "", {}, "the file ends early: the line is missing or not ended by CR LF", 1},
        {"header without CR LF", "AAF", {}, "the file ends early: the line is missing or not ended by CR LF", 1},
        {"LF-only lines",
         "AAF\n1\nstand,0,39\n",
         {},
         "the file ends early: the line is missing or not ended by CR LF",
         1},
        {"missing final CR LF",
         Aaf({"AAF", "2", "stand,0,39"}) + "run,40,45",
         {stand},
         "the file ends early: the line is missing or not ended by CR LF",
         4},
        {"a line without end, as from a device",
         Aaf({"AAF", "1"}) + std::string((1 << 20) + 1, '\0'),
         {},
         "Line longer than 1048576 bytes",
         3},
        {"huge count",
         Aaf({"AAF", "2147483647", "stand,0,39"}),
         {stand},
         "the file ends early: the line is missing or not ended by CR LF",
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeOwner owner;
        // 46 frames do not reach the 66..71 of several cases, so those also show that morph ranges
        // are not clamped.
        owner.morphFrames = 46;
        TActorAnimations list(&owner);
        // This item has to be gone in each case, even when the first line is rejected.
        list.Add().SetName("old");
        const std::string error = Load(list, c.text);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(Ranges(list), c.ranges);
        EXPECT_EQ(list.LastLoadLine(), c.lastLine);
    }
}

// A line whose fourth field names the skeleton is clamped to 0..count - 1: with 70 frames, 66 fits
// and 71 becomes 69; with 60, both ends become 59.
TEST(AAFFile, SkeletonLineClampsToTheSkeletonsFrames) {
    struct Case {
        int skeletonFrames;
        int start, end;
    };
    // Start is re-set first, then end: with no frames both end at -1.
    const Case cases[] = {{0, -1, -1}, {70, 66, 69}, {100, 66, 71}, {60, 59, 59}};
    for (const Case& c : cases) {
        FakeOwner owner;
        owner.skeletonFrames = c.skeletonFrames;
        // Large enough to hold 66..71, so a clamp against the wrong count would leave the range
        // whole and show up.
        owner.morphFrames = 100;
        TActorAnimations list(&owner);
        EXPECT_EQ(Load(list, Aaf({"AAF", "1", "jump,66,71,Skeleton"})), "");
        const std::vector<Range> expected = {{"jump", c.start, c.end, aarSkeleton}};
        EXPECT_EQ(Ranges(list), expected) << "skeleton frames " << c.skeletonFrames;
    }
}

TEST(AAFFile, LoadFromFileReplacesTheListAndAMissingFileLeavesIt) {
    TempDirectory dir;
    const std::string path = (dir / "anims.aaf").string();
    // Binary mode keeps CR LF as written where text mode could turn it into CR CR LF. The
    // temporary stream closes at the end of the statement, so the text is written out before it is
    // loaded.
    std::ofstream(path, std::ios::binary) << Aaf({"AAF", "1", "run,40,45"});
    FakeOwner owner;
    TActorAnimations list(&owner);
    list.Add().SetName("old");
    // The file has to be opened before the list is emptied, or this failure would cost the caller
    // the old items.
    EXPECT_THROW(list.LoadFromFile((dir / "missing.aaf").string()), EFileOpenError);
    ASSERT_EQ(list.Count(), 1);
    list.LoadFromFile(path);
    const std::vector<Range> expected = {{"run", 40, 45, aarMorph}};
    EXPECT_EQ(Ranges(list), expected);
}

// A setter first clamps v to the frames, then moves the other bound if the two would cross. Start
// 12 on 10 frames becomes 9, which lifts end from 5 to 9; end -1 becomes 0 and pulls start from 2
// to 0.
TEST(ActorAnimation, RangeSettersClampAndKeepStartBelowEnd) {
    struct Case {
        int frames;
        int startBefore, endBefore;
        bool setStart;  // else set end
        int v;
        int start, end;
    };
    const Case cases[] = {
        {10, 2, 5, true, 7, 7, 7},  // start above end raises end
        {10, 2, 5, true, -4, 0, 5},  {10, 2, 5, true, 12, 9, 9},
        {10, 2, 5, false, 1, 1, 1},  // end below start lowers start
        {10, 2, 5, false, 99, 2, 9}, {10, 2, 5, false, -1, 0, 0},
        {0, 0, 0, true, 5, -1, 0},                                // no frames: non-negative v gives -1
        {0, 0, 0, false, 5, -1, -1}, {0, 3, 3, false, -5, 0, 0},  // and a negative one 0
    };
    for (const Case& c : cases) {
        FakeOwner owner;
        owner.morphFrames = c.frames;
        TActorAnimations list(&owner);
        // The starting range comes from a load because that stores it unclamped; with no frames,
        // the setters could not produce 3..3.
        ASSERT_EQ(
            Load(list, Aaf({"AAF", "1", "a," + std::to_string(c.startBefore) + "," + std::to_string(c.endBefore)})),
            "");
        TActorAnimation& loaded = list.Items(0);
        if (c.setStart) loaded.SetStartFrame(c.v);
        else loaded.SetEndFrame(c.v);
        EXPECT_EQ(loaded.StartFrame(), c.start) << c.frames << " " << c.setStart << " " << c.v;
        EXPECT_EQ(loaded.EndFrame(), c.end) << c.frames << " " << c.setStart << " " << c.v;
    }
}

TEST(ActorAnimation, ReferenceChangeReappliesTheRangeAndNoneHasNoFrames) {
    FakeOwner owner;
    owner.morphFrames = 50;
    owner.skeletonFrames = 20;
    TActorAnimations list(&owner);
    TActorAnimation& a = list.Add();
    a.SetStartFrame(30);
    a.SetEndFrame(45);
    a.SetReference(aarMorph);  // unchanged: nothing happens
    EXPECT_EQ(a.StartFrame(), 30);
    // The range is clamped anew against 20 skeleton frames, so both 30 and 45 become 19.
    a.SetReference(aarSkeleton);
    EXPECT_EQ(a.StartFrame(), 19);
    EXPECT_EQ(a.EndFrame(), 19);
    EXPECT_EQ(a.ReferenceFrameCount(), 20);
    EXPECT_THROW(a.SetReference(aarNone), EAssertionFailed);
}

TEST(ActorAnimations, FindByNameFrameAndDisplayName) {
    FakeOwner owner;
    TActorAnimations list(&owner);
    ASSERT_EQ(Load(list, Aaf({"AAF", "4", "stand,0,39", "run,40,45", "Run2,40,41", "bones,40,45,skeleton"})), "");
    EXPECT_EQ(list.FindByName("STAND"), &list.Items(0));
    EXPECT_EQ(list.FindByName("run2"), &list.Items(2));
    EXPECT_EQ(list.FindByName("walk"), nullptr);
    EXPECT_EQ(list.FindByName(""), nullptr);
    // Both run and Run2 hold frame 40; the earlier item wins. The bounds are inclusive, so 39
    // still belongs to stand.
    EXPECT_EQ(list.FindByFrame(40, aarMorph), &list.Items(1));
    EXPECT_EQ(list.FindByFrame(39, aarMorph), &list.Items(0));
    EXPECT_EQ(list.FindByFrame(46, aarMorph), nullptr);
    EXPECT_EQ(list.FindByFrame(-1, aarSkeleton), &list.Items(3));  // clamped to -1 .. -1 without skeleton
    EXPECT_EQ(list.Items(1).DisplayName(), "1 - run [40 - 45]");
    EXPECT_EQ(list.Items(1).Index(), 1);
}

TEST(ActorAnimations, AssignCopiesItemByItemAndItemsTellTheOwnerWhenDestroyed) {
    FakeOwner owner;
    owner.morphFrames = 5;
    TActorAnimations source(&owner);
    ASSERT_EQ(Load(source, Aaf({"AAF", "2", "stand,0,39", "jump,66,71,skeleton"})), "");
    TActorAnimations copy(&owner);
    copy.Add();
    copy.Assign(source);
    EXPECT_EQ(Ranges(copy), Ranges(source));  // unclamped although the owner has 5 frames
    copy.Assign(copy);                        // assigning a list to itself keeps it
    EXPECT_EQ(Ranges(copy), Ranges(source));
    copy.Items(0).SetName("changed");
    EXPECT_EQ(source.Items(0).Name(), "stand");

    // Forgets what the assignments reported, so that just the deletion and the clearing below are
    // measured.
    owner.destroyed.clear();
    const TActorAnimation* first = &copy.Items(0);
    // An item must keep its address when one before it is deleted: Delete(0) moves jump to index
    // 0, yet Clear has to report this same pointer.
    const TActorAnimation* second = &copy.Items(1);
    copy.Delete(0);
    EXPECT_EQ(copy.Count(), 1);
    EXPECT_EQ(copy.Items(0).Name(), "jump");
    copy.Clear();
    const std::vector<const TActorAnimation*> expected = {first, second};
    EXPECT_EQ(owner.destroyed, expected);
    EXPECT_THROW(copy.Items(0), EAssertionFailed);
}
