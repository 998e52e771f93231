/*
 * Checks a single drill and its features against one lens outline, without the manager that
 * couples two eyes. A feature's X can be measured from the lens centre, from the box or from the
 * outline at its height; choosing another system converts the stored numbers in place, so the
 * outline must be set on the drill first. The other tests cover how features are stored, copied,
 * mirrored and rebuilt, and how depth type and language affect what is shown. Refused operations
 * are expected to throw a named error and leave the data as it was.
 */
#include "job/NDrill.h"
#include "job/NDrillFeature.h"
#include "job/NShape.h"
#include "tests/job/JobTestSupport.h"
#include "utils/NWTranslator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using NJob::NDrill;
using NJob::NDrillFeature;
using NJob::NShape;

namespace {

// A drill on an eye's group with the lens outline it measures against: a rectangle from
// x = -24 to x = 25, or a circle of radius 20.
class DrillFeatureTest : public ::testing::Test {
protected:
    // The groups are declared ahead of the outline and the drill because both take a group's
    // address here. Setting the outline on the drill is what makes it available to the features
    // inserted later.
    DrillFeatureTest() : outline("EdgeShape", &lensGroup), drill(&eyeGroup)
    {
        JobTest::Polygon(outline, {{25.0, -10.0}, {25.0, 10.0}, {-24.0, 10.0}, {-24.0, -10.0}});
        drill.SetOutline(&outline);
    }

    // Start and end share one height, so a conversion measures both against the outline at the
    // same Y. The source has no outline of its own and isn't observing, so the numbers are stored
    // unconverted in the chosen system.
    NDrillFeature& Add(int type, int system, double startX, double endX, double y = 0.0)
    {
        NDrillFeature source("", nullptr);
        source.Type.GoToID(type);
        source.CoordSystem.GoToID(system);
        source.StartX.SetValue(startX);
        source.EndX.SetValue(endX);
        source.StartY.SetValue(y);
        source.EndY.SetValue(y);
        drill.InsertFeature(static_cast<unsigned int>(drill.GetNumFeatures()), source, true);
        return *drill.GetFeature(drill.GetNumFeatures() - 1);
    }

    NSetupGroup lensGroup{"RightLens"};
    NSetupGroup eyeGroup{"RightEye"};
    NShape outline;
    NDrill drill;
};

// Box coordinates count from the box side on which the point lies. With sides at 25 and -24, X = 3
// becomes 25 - 3 = 22 and X = -3 becomes -3 + 24 = 21. Both results are positive, so the side has
// to be recorded, or the way back could not restore the sign.
TEST_F(DrillFeatureTest, CentreToBoxAndBackFollowsTheSignOfX)
{
    NDrillFeature& nasal = Add(NDrillFeature::SLOT, NDrillFeature::CENTER, 3.0, 3.0);
    NDrillFeature& temporal = Add(NDrillFeature::SLOT, NDrillFeature::CENTER, -3.0, -3.0);

    nasal.CoordSystem.GoToID(NDrillFeature::BOX);
    temporal.CoordSystem.GoToID(NDrillFeature::BOX);
    EXPECT_DOUBLE_EQ(nasal.StartX.GetValue(), 22.0);
    EXPECT_DOUBLE_EQ(temporal.StartX.GetValue(), 21.0);
    EXPECT_EQ(nasal.Side.GetId(), NDrillFeature::NASAL);
    EXPECT_EQ(temporal.Side.GetId(), NDrillFeature::TEMPORAL);

    nasal.CoordSystem.GoToID(NDrillFeature::CENTER);
    temporal.CoordSystem.GoToID(NDrillFeature::CENTER);
    EXPECT_DOUBLE_EQ(nasal.StartX.GetValue(), 3.0);
    EXPECT_DOUBLE_EQ(temporal.StartX.GetValue(), -3.0);
}

TEST_F(DrillFeatureTest, EdgeCoordinatesAreMeasuredFromTheOutlineAtTheSameHeight)
{
    // The circle replaces the rectangle before the features are added. At Y = 0 its edges lie at
    // 20 and -20, so 17 becomes 3, 15 becomes 5, and -16 becomes 4 from the other edge.
    JobTest::TraceCircle(outline, 20.0);
    NDrillFeature& slot = Add(NDrillFeature::SLOT, NDrillFeature::CENTER, 17.0, 15.0);
    NDrillFeature& hole = Add(NDrillFeature::HOLE, NDrillFeature::CENTER, -16.0, 99.0);

    slot.CoordSystem.GoToID(NDrillFeature::EDGE);
    hole.CoordSystem.GoToID(NDrillFeature::EDGE);
    EXPECT_NEAR(slot.StartX.GetValue(), 3.0, 1e-3);
    EXPECT_NEAR(slot.EndX.GetValue(), 5.0, 1e-3);
    // A hole has one position: its end follows its start.
    EXPECT_NEAR(hole.StartX.GetValue(), 4.0, 1e-3);
    EXPECT_DOUBLE_EQ(hole.EndX.GetValue(), hole.StartX.GetValue());

    // Asking for the centre position computes it without converting the feature: the stored 3.0 is
    // still there afterwards.
    EXPECT_NEAR(slot.GetStartXFromCenter(), 17.0, 1e-3);
    EXPECT_NEAR(slot.StartX.GetValue(), 3.0, 1e-3);
    // At the height of the centre the circle touches its box, so the edge and box distances agree.
    slot.CoordSystem.GoToID(NDrillFeature::BOX);
    EXPECT_NEAR(slot.StartX.GetValue(), 3.0, 1e-2);
}

// On an outline marked R, zero and positive X are nasal and negative X is temporal; L reverses
// this. The rows with 0.0 pin down that zero belongs to the positive side.
TEST_F(DrillFeatureTest, CentreSideComesFromTheSignAndTheOutlineLetter)
{
    const struct {
        char letter;
        double x;
        int side;
    } cases[] = {{'R', 0.0, NDrillFeature::NASAL},
                 {'R', -1.0, NDrillFeature::TEMPORAL},
                 {'L', -1.0, NDrillFeature::NASAL},
                 {'L', 0.0, NDrillFeature::TEMPORAL}};
    for (const auto& c : cases) {
        outline.SetSide(c.letter);
        NDrillFeature& feature = Add(NDrillFeature::HOLE, NDrillFeature::CENTER, c.x, c.x);
        // The feature is already in centre coordinates, so the side is what this call has to
        // settle.
        feature.ConvertToCenterCoords(NDrillFeature::CURRENT_SYSTEM);
        EXPECT_EQ(feature.Side.GetId(), c.side) << c.letter << " " << c.x;
    }
}

TEST_F(DrillFeatureTest, SelectingTheSameSystemAgainChangesNothing)
{
    NDrillFeature& feature = Add(NDrillFeature::SLOT, NDrillFeature::BOX, 4.0, 6.0);
    JobTest::Counter counter;
    feature.StartX.AddObserver(&counter);
    feature.CoordSystem.GoToID(NDrillFeature::BOX);
    // Selecting the same entry may not notify at all, so a change is also announced by hand. Even
    // then no conversion may run, since converting 4.0 a second time would move the feature.
    feature.CoordSystem.mChanged = true;
    feature.CoordSystem.NotifyObservers(&feature.CoordSystem, nullptr);
    EXPECT_EQ(counter.Count(), 0);
    EXPECT_DOUBLE_EQ(feature.StartX.GetValue(), 4.0);
    feature.StartX.RemoveObserver(&counter);
}

// The height of 30 lies above the outline, which ends at 10. With the edge taken as 0, a distance
// of 2 inward from the nasal side gives 0 - 2 = -2.
TEST_F(DrillFeatureTest, AFeatureOutsideTheLensGetsTheDefinedEdgeResult)
{
    // Above the outline there is no edge: its X counts as 0.
    NDrillFeature& feature = Add(NDrillFeature::HOLE, NDrillFeature::EDGE, 2.0, 2.0, 30.0);
    feature.Side.GoToID(NDrillFeature::NASAL);
    EXPECT_DOUBLE_EQ(feature.GetStartXFromCenter(), -2.0);
}

TEST_F(DrillFeatureTest, ConversionWithoutAnOutlineFailsInOrder)
{
    NDrillFeature detached("", nullptr);
    // Once observing, the feature reacts to its own system parameter, so the second attempt below
    // fails inside the selection just as the direct call does. X keeps its 5.0, because the error
    // comes before anything is written.
    detached.StartObserving();
    detached.StartX.SetValue(5.0);
    EXPECT_EQ(JobTest::ThrownKey([&] { detached.ConvertToCenterCoords(NDrillFeature::BOX); }),
              "ERR_DRILL_FEATURE_NO_OUTLINE");
    EXPECT_EQ(JobTest::ThrownKey([&] { detached.CoordSystem.GoToID(NDrillFeature::BOX); }),
              "ERR_DRILL_FEATURE_NO_OUTLINE");
    EXPECT_DOUBLE_EQ(detached.StartX.GetValue(), 5.0);
}

// The sign of the stored depth tells the two kinds apart: an entry of 2 is -2 for material that
// remains and 2 for material removed. Drilling through is stored as 0 and hides the entry, as
// there is nothing to type in.
TEST_F(DrillFeatureTest, DepthEntryGivesTheStoredDepth)
{
    NDrillFeature& feature = Add(NDrillFeature::HOLE, NDrillFeature::CENTER, 1.0, 1.0);
    feature.UIDepthEntry.SetValue(2.0);
    feature.UIDepthType.GoToID(NDrillFeature::REMAIN);
    EXPECT_DOUBLE_EQ(feature.Depth.GetValue(), -2.0);
    EXPECT_TRUE(feature.UIDepthEntry.IsVisible());
    feature.UIDepthType.GoToID(NDrillFeature::REMOVE);
    EXPECT_DOUBLE_EQ(feature.Depth.GetValue(), 2.0);
    feature.UIDepthType.GoToID(NDrillFeature::THROUGH);
    EXPECT_DOUBLE_EQ(feature.Depth.GetValue(), 0.0);
    EXPECT_FALSE(feature.UIDepthEntry.IsVisible());

    feature.AngleMode.GoToID(NDrillFeature::ANGLE);
    EXPECT_TRUE(feature.Angle.IsVisible());
    feature.AngleMode.GoToID(NDrillFeature::FRONT);
    EXPECT_FALSE(feature.Angle.IsVisible());
}

// A centre position changes sign in the other eye, so 10 to 12 becomes -10 to -12. A box position
// is a distance from a side and is copied unchanged. The second drill has no outline, so mirroring
// must work without a conversion.
TEST_F(DrillFeatureTest, MirroringNegatesOnlyCentrePositions)
{
    Add(NDrillFeature::SLOT, NDrillFeature::CENTER, 10.0, 12.0);
    Add(NDrillFeature::SLOT, NDrillFeature::BOX, 4.0, 6.0);
    drill.GetFeature(0)->Linked.SetValue(true);
    NSetupGroup otherEye("LeftEye");
    NDrill mirror(&otherEye);
    mirror.AddFlippedFeature(*drill.GetFeature(0), true);
    mirror.AddFlippedFeature(*drill.GetFeature(1), true);
    // A mirror starts unlinked, as every copy of a feature does.
    EXPECT_FALSE(mirror.GetFeature(0)->Linked.GetValue());
    EXPECT_EQ(mirror.GetFeature(0)->Type.GetId(), NDrillFeature::SLOT);
    EXPECT_DOUBLE_EQ(mirror.GetFeature(0)->StartX.GetValue(), -10.0);
    EXPECT_DOUBLE_EQ(mirror.GetFeature(0)->EndX.GetValue(), -12.0);
    EXPECT_DOUBLE_EQ(mirror.GetFeature(1)->StartX.GetValue(), 4.0);
    EXPECT_DOUBLE_EQ(mirror.GetFeature(1)->EndX.GetValue(), 6.0);
    // The source is left as it was.
    EXPECT_DOUBLE_EQ(drill.GetFeature(0)->StartX.GetValue(), 10.0);
}

// The lists of a feature show the language of the moment it was built, however many
// features were built before it in another.
TEST_F(DrillFeatureTest, ListLabelsAreInTheLanguageOfTheirBuild)
{
    using NUtils::NWTranslator;
    // Reads the texts as the list holds them, whereas the helper below asks for translations at
    // the moment it is called.
    const auto labels = [](const NListParam& list) {
        std::vector<std::string> texts;
        for (int i = 0; i < list.GetItemCount(); ++i) {
            texts.push_back(list.GetListItem(i)->GetLabel());
        }
        return texts;
    };
    const auto expected = [](const NDrillFeature& feature, std::initializer_list<const char*> keys) {
        std::vector<std::string> texts;
        for (const char* key : keys) {
            texts.push_back(feature.GetTranslatedText(key).ToString());
        }
        return texts;
    };
    const NDrillFeature english("", nullptr);
    NWTranslator::SetCurrentLanguage(NWTranslator::FRENCH);
    const NDrillFeature french("", nullptr);
    const NDrillFeature frenchAgain("", nullptr);
    // The expected French texts must be collected before the language is switched back, because
    // the lookup follows the current language.
    const std::vector<std::string> frenchTypes = expected(french, {"NONE", "HOLE", "SLOT", "RECT"});
    const std::vector<std::string> frenchDepths = expected(french, {"THROUGH", "REMOVE", "REMAIN"});
    NWTranslator::SetCurrentLanguage(NWTranslator::ENGLISH);
    // Built after the French features, this one shows that their lists are not reused for a later
    // build.
    const NDrillFeature englishAgain("", nullptr);

    const std::vector<std::string> englishTypes{"None", "Hole", "Slot", "Rectangle"};
    // If both languages gave the same texts, the comparisons below would prove nothing, so the
    // test stops here.
    ASSERT_NE(frenchTypes, englishTypes);
    for (const NDrillFeature* feature : {&english, &englishAgain}) {
        EXPECT_EQ(labels(feature->Type), englishTypes);
        EXPECT_EQ(labels(feature->UIDepthType), (std::vector<std::string>{"Through", "Remove", "Remain"}));
        EXPECT_EQ(labels(feature->Side), (std::vector<std::string>{"None", "Nasal", "Temporal"}));
    }
    for (const NDrillFeature* feature : {&french, &frenchAgain}) {
        EXPECT_EQ(labels(feature->Type), frenchTypes);
        EXPECT_EQ(labels(feature->UIDepthType), frenchDepths);
    }
}

// A copy has no parent and does not observe, but it keeps the group name, the outline, the values
// and the active flag. The link is dropped. The drill still has one group afterwards, so copying
// does not register a new feature with it.
TEST_F(DrillFeatureTest, CopyIsDetachedAndKeepsValuesAndAttributes)
{
    NDrillFeature& feature = Add(NDrillFeature::RECT, NDrillFeature::BOX, 4.0, 6.0, 2.0);
    feature.Linked.SetValue(true);
    feature.Diameter.SetValue(7.0);
    feature.UIDepthType.GoToID(NDrillFeature::REMOVE);
    feature.mActive = false;

    const NDrillFeature copy = drill[0];
    EXPECT_EQ(copy.GetParent(), nullptr);
    EXPECT_EQ(copy.GetGroup().GetName(), "Feature0");
    EXPECT_EQ(copy.Type.GetId(), NDrillFeature::RECT);
    EXPECT_DOUBLE_EQ(copy.StartY.GetValue(), 2.0);
    EXPECT_FALSE(copy.Diameter.IsValid());
    // A diameter of 7.0 is not valid but is still held, so the raw member is compared: the copy
    // has to carry both the number and its invalid state.
    EXPECT_DOUBLE_EQ(copy.Diameter.mValue, 7.0);
    EXPECT_TRUE(copy.UIDepthEntry.IsVisible());
    EXPECT_FALSE(copy.Linked.GetValue());
    EXPECT_FALSE(copy.mActive);
    EXPECT_EQ(copy.GetOutline(), &outline);
    EXPECT_FALSE(copy.IsObserving());
    EXPECT_EQ(drill.GetGroup().mGroups.size(), 1u);
}

// Rebuilding replaces the features instead of adding to them: the one hole is gone and three
// untyped features stand in its place. Their groups are named by index, and they do not observe
// until told to.
TEST_F(DrillFeatureTest, StorageIsRebuiltFromTheCount)
{
    Add(NDrillFeature::HOLE, NDrillFeature::CENTER, 1.0, 1.0);
    drill.NumFeatures.SetValue(3);
    drill.AllocateStorage();
    ASSERT_EQ(drill.GetNumFeatures(), 3);
    ASSERT_EQ(drill.GetGroup().mGroups.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(drill.GetGroup().mGroups[i]->GetName(), "Feature" + std::to_string(i));
        EXPECT_EQ(drill.GetFeature(i)->Type.GetId(), NDrillFeature::TYPE_NONE);
        EXPECT_FALSE(drill.GetFeature(i)->IsObserving());
    }
    EXPECT_EQ(drill.NumFeatures.GetValue(), 3);
}

// An empty drill has index -1, and recounting it must not select a feature that doesn't exist. The
// first insertion moves the index to 0.
TEST_F(DrillFeatureTest, SelectionStartsWithTheFirstFeature)
{
    EXPECT_EQ(drill.SelectedIndex.GetValue(), -1);
    drill.UpdateNumFeatures();
    EXPECT_EQ(drill.SelectedIndex.GetValue(), -1);
    Add(NDrillFeature::HOLE, NDrillFeature::CENTER, 1.0, 1.0);
    EXPECT_EQ(drill.SelectedIndex.GetValue(), 0);
}

// With one feature, index 1 is the first one outside the list. Insertion may append at 1, as the
// helper does, but 3 would leave a gap and is refused without changing the count.
TEST_F(DrillFeatureTest, IndicesOutsideTheListAreRefused)
{
    Add(NDrillFeature::HOLE, NDrillFeature::CENTER, 1.0, 1.0);
    EXPECT_EQ(JobTest::ThrownKey([&] { drill.GetFeature(1); }), "ERR_DRILL_FEATURE_OUT_OF_RANGE");
    EXPECT_EQ(JobTest::ThrownKey([&] { drill.GetFeature(-1); }), "ERR_DRILL_FEATURE_OUT_OF_RANGE");
    EXPECT_EQ(JobTest::ThrownKey([&] { (void)drill[1]; }), "ERR_DRILL_FEATURE_OUT_OF_RANGE");
    EXPECT_EQ(JobTest::ThrownKey([&] { drill.InsertFeature(3, *drill.GetFeature(0), false); }),
              "ERR_DRILL_FEATURE_CANT_INSERT");
    EXPECT_EQ(drill.GetNumFeatures(), 1);
}

// An input of 18 gives 33, which is 15 more. Zero doesn't follow that sum, which would give 15,
// but yields 30.
TEST_F(DrillFeatureTest, InitialBridgeSizeText)
{
    drill.UpdateInitialBridgeSize(18.0);
    EXPECT_EQ(drill.ChemBridgeSize.GetValue(), "33.00mm");
    drill.UpdateInitialBridgeSize(0.0);
    EXPECT_EQ(drill.ChemBridgeSize.GetValue(), "30.00mm");
}

} // namespace
