/*
 * Checks the structure of the settings blocks that exist for each machining phase, without reading
 * or writing a file. Every block is a parameter group with sub-groups, and the tests compare names
 * in order, so moving a registration is a visible change even if no value changes. Other tests
 * cover limits, list choices and CreateNew, through which a block makes a fresh one of its own
 * class. Parameters are checked on freshly built objects, so the expected values are the built-in
 * ones.
 */
#include "process/NAdvancedRoughMaterialSettings.h"
#include "process/NBackSafetyBevelMaterialSettings.h"
#include "process/NDrillMaterialSettings.h"
#include "process/NDryPolishMaterialSettings.h"
#include "process/NFinishMaterialSettings.h"
#include "process/NFrontSafetyBevelMaterialSettings.h"
#include "process/NGrooveMaterialSettings.h"
#include "process/NRoughMaterialSettings.h"
#include "process/NShelfMaterialSettings.h"
#include "process/NWetPolishMaterialSettings.h"
#include "utils/NAngle.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <typeinfo>
#include <string>
#include <vector>

namespace {

// Keeps the order of the group, and callers compare whole vectors, so a missing, extra or moved
// sub-group fails. It goes one level deep and does not descend into the sub-groups.
std::vector<std::string> GroupNames(const NUtils::NParamGroup& group)
{
    std::vector<std::string> names;
    for (const NUtils::NParamGroup* sub : group.GetGroups()) {
        names.push_back(sub->GetName());
    }
    return names;
}

std::vector<std::string> ParamNames(const NUtils::NParamGroup& group)
{
    std::vector<std::string> names;
    for (const NParam* param : group.GetParams()) {
        names.push_back(param->GetName());
    }
    return names;
}

// Holds a maker instead of a finished object, so each block is created inside the loop through the
// base type, and the checks that follow can use only what NPhaseSettings offers.
struct PhaseCase {
    std::string mType;
    std::function<std::unique_ptr<NPhaseSettings>()> mMake;
    std::vector<std::string> mGroups;
};

TEST(PhaseSettings, EveryPhaseClassHasItsNameToolBlockAndExtraBlock)
{
    // Nine phases share the Spiral block and three of them add one more after it. Drilling has no
    // Spiral at all, so code that handles phases in general cannot assume there is one.
    const std::vector<PhaseCase> cases = {
        {"Roughing", [] { return std::make_unique<NRoughMaterialSettings>(); }, {"Spiral"}},
        {"Finishing", [] { return std::make_unique<NFinishMaterialSettings>(); }, {"Spiral"}},
        {"DryPolishing", [] { return std::make_unique<NDryPolishMaterialSettings>(); }, {"Spiral"}},
        {"WetPolishing", [] { return std::make_unique<NWetPolishMaterialSettings>(); }, {"Spiral"}},
        {"FrontSafetyBevelling", [] { return std::make_unique<NFrontSafetyBevelMaterialSettings>(); }, {"Spiral"}},
        {"BackSafetyBevelling", [] { return std::make_unique<NBackSafetyBevelMaterialSettings>(); }, {"Spiral"}},
        {"Grooving", [] { return std::make_unique<NGrooveMaterialSettings>(); }, {"Spiral", "GrooveWideningSettings"}},
        {"Shelving", [] { return std::make_unique<NShelfMaterialSettings>(); }, {"Spiral", "SegmentedShelfSettings"}},
        {"AdvancedRoughing", [] { return std::make_unique<NAdvancedRoughMaterialSettings>(); },
         {"Spiral", "AdvancedRoughingSettings"}},
        {"Drilling", [] { return std::make_unique<NDrillMaterialSettings>(); }, {"DrillToolMaterialSettings"}},
    };
    for (const PhaseCase& phase : cases) {
        const std::unique_ptr<NPhaseSettings> block = phase.mMake();
        EXPECT_EQ(block->mGroup.GetName(), "Phase") << phase.mType;
        // Must stop the test when the list is empty, because the next check reads element 0.
        ASSERT_FALSE(block->mGroup.GetParams().empty()) << phase.mType;
        // Compares addresses, not names: the first entry has to be the member itself, so that a
        // value read through the group lands in mName.
        EXPECT_EQ(block->mGroup.GetParams()[0], &block->mName) << phase.mType;
        EXPECT_EQ(block->mName.GetValue(), phase.mType);
        EXPECT_EQ(block->mName.GetDefaultValue(), phase.mType);
        EXPECT_EQ(GroupNames(block->mGroup), phase.mGroups) << phase.mType;
        const std::unique_ptr<NPhaseSettings> fresh = block->CreateNew();
        // typeid on a dereferenced polymorphic object gives its real class. A class that inherited
        // CreateNew from another phase without overriding it would fail here.
        EXPECT_EQ(typeid(*fresh), typeid(*block)) << phase.mType;
        EXPECT_NE(fresh.get(), block.get());
    }
}

// The Z take-off exists as a member in both phases but is registered only for shelving. In
// finishing it keeps 0.0 and is absent from the group, so anything that walks the group does not
// meet it.
TEST(PhaseSettings, SpiralBlockOrderAndTheTwoPhaseZTakeOff)
{
    NShelfMaterialSettings shelving;
    NFinishMaterialSettings finishing;
    EXPECT_EQ(GroupNames(shelving.mSpiral.mGroup),
              (std::vector<std::string>{"GeneralSettings", "SpiralInSettings", "SpiralSettings", "SpiralOutSettings",
                                        "TwoPhaseSpiralSettings"}));
    // The Spiral block holds nothing but sub-groups; its values all lie one level further down.
    EXPECT_TRUE(shelving.mSpiral.mGroup.GetParams().empty());
    EXPECT_EQ(ParamNames(shelving.mSpiral.mTwoPhaseSpiral.mGroup),
              (std::vector<std::string>{"firstCutFeed", "firstCutSpeed", "skimCutTakeOffX", "skimCutTakeOffZ",
                                        "skimCutFeed", "skimCutSpeed"}));
    EXPECT_EQ(ParamNames(finishing.mSpiral.mTwoPhaseSpiral.mGroup),
              (std::vector<std::string>{"firstCutFeed", "firstCutSpeed", "skimCutTakeOffX", "skimCutFeed",
                                        "skimCutSpeed"}));
    EXPECT_DOUBLE_EQ(finishing.mSpiral.mTwoPhaseSpiral.mSkimCutTakeOffZ.GetValue(), 0.0);
    // Declared feed, speed, method; stored method first.
    EXPECT_EQ(ParamNames(finishing.mSpiral.mSpiral.mGroup), (std::vector<std::string>{"method", "feed", "speed"}));
    EXPECT_EQ(ParamNames(finishing.mSpiral.mGeneral.mGroup),
              (std::vector<std::string>{"toolRpm", "takeOff", "fragments"}));
    // Being hidden does not remove a parameter from the group: fragments is still listed above.
    EXPECT_FALSE(finishing.mSpiral.mGeneral.mFragments.IsVisible());
    EXPECT_EQ(finishing.mSpiral.mGeneral.mTakeOff.GetPrecision(), 3u);
    EXPECT_EQ(finishing.mSpiral.mGeneral.mToolRpm.GetUILabel(), "K (RPM)");
    EXPECT_EQ(finishing.mSpiral.mGeneral.mToolRpm.GetUnit(), NMaterialSettings::UNIT_KRPM);
}

TEST(PhaseSettings, SpiralMethodIsValidOnlyForStandardAndTwoPhase)
{
    NRoughMaterialSettings rough;
    NUIListParam& method = rough.mSpiral.mSpiral.mMethod;
    // The list starts on an id outside the real choices 0 to 4, shown as "?", so a method that
    // nobody has set is invalid and not silently Standard.
    EXPECT_EQ(method.GetId(), 5);
    EXPECT_EQ(method.GetLabel(), "?");
    EXPECT_FALSE(method.IsValid());
    const struct {
        int mId;
        const char* mLabel;
        bool mValid;
    } choices[] = {{0, "Standard", true}, {1, "Z-Direction", false}, {2, "Stepping", false},
                   {3, "2 Phase", true},  {4, "Carving", false}};
    // Each id can be selected and shows its label, but only 0 and 3 count as valid. Validity
    // therefore has to be asked for separately, as a successful selection does not prove it.
    for (const auto& choice : choices) {
        method.GoToID(choice.mId);
        EXPECT_EQ(method.GetLabel(), choice.mLabel);
        EXPECT_EQ(method.IsValid(), choice.mValid) << choice.mLabel;
    }
}

TEST(PhaseSettings, DrillToolBlockUsesShortGroupNames)
{
    NDrillMaterialSettings drilling;
    // Entry and Exit are told apart by these names. The label of the entry group still carries the
    // longer text, so name and label cannot be used in place of each other.
    EXPECT_EQ(GroupNames(drilling.mDrillTool.mGroup),
              (std::vector<std::string>{"General", "Entry", "Exit", "Drill", "Widening"}));
    // The label stays as built.
    EXPECT_EQ(drilling.mDrillTool.mEntry.mGroup.mLabel, "DrillEntryExitSettings");
    // The same member name has very different limits in the two blocks, 10000 for drilling and 15
    // for widening, so a limit must not be carried from one to the other.
    EXPECT_DOUBLE_EQ(drilling.mDrillTool.mDrill.mPullbackSpeed.GetMaxValue(), 10000.0);
    EXPECT_DOUBLE_EQ(drilling.mDrillTool.mWidening.mPullbackSpeed.GetMaxValue(), 15.0);
    EXPECT_EQ(drilling.mDrillTool.mDrill.mPullback.GetLabel(), "No");
    EXPECT_TRUE(drilling.mDrillTool.mDrill.mPullback.IsValid());
    EXPECT_EQ(ParamNames(drilling.mDrillTool.mWidening.mGroup),
              (std::vector<std::string>{"slotEntrySpeed", "method", "feed", "speed", "skimCutTakeOffX",
                                        "skimCutSpeed", "pullback", "biteDepth", "pullbackSpeed"}));
}

TEST(PhaseSettings, LimitsMarkValuesInvalidWithoutRefusingThem)
{
    NShelfMaterialSettings shelving;
    NUIDoubleParam& ccwFeed = shelving.mSegmentedShelf.mCcwFeed;
    NUIDoubleParam& feedZOffset = shelving.mSegmentedShelf.mFeedZOffset;
    ccwFeed.SetValue(-20);
    EXPECT_TRUE(ccwFeed.IsValid());
    ccwFeed.SetValue(20.5);
    EXPECT_FALSE(ccwFeed.IsValid());
    EXPECT_DOUBLE_EQ(ccwFeed.mValue, 20.5);
    feedZOffset.SetValue(-5);
    EXPECT_TRUE(feedZOffset.IsValid());
    feedZOffset.SetValue(0.5);
    EXPECT_FALSE(feedZOffset.IsValid());

    NAdvancedRoughMaterialSettings advanced;
    // Angle limits are in radians and may exceed one turn. The way in allows ten turns, about
    // 62.8, and the way out twenty, about 125.7, while the contact angle ends at a single turn.
    EXPECT_NEAR(advanced.mSpiral.mSpiralIn.mAngle.GetMaxValue(), 10 * NAngle::TWO_PI, 1e-12);
    EXPECT_NEAR(advanced.mSpiral.mSpiralIn.mContactAngle.GetMaxValue(), NAngle::TWO_PI, 1e-12);
    EXPECT_NEAR(advanced.mSpiral.mSpiralOut.mAngle.GetMaxValue(), 20 * NAngle::TWO_PI, 1e-12);
    EXPECT_EQ(advanced.mSpiral.mSpiralIn.mContactAngle.GetUILabel(), "Contact Angle");
}

TEST(PhaseSettings, CreateNewAndTwinsAreIndependentOfEachOther)
{
    NGrooveMaterialSettings prototype;
    // Both values are moved off their defaults to show that CreateNew does not copy: the new block
    // has 0.01 and 5.0, not 0.3 and 12.
    prototype.mGrooveWidening.mWideningFeed.SetValue(0.3);
    prototype.mSpiral.mGeneral.mToolRpm.SetValue(12);
    const std::unique_ptr<NPhaseSettings> fresh = prototype.CreateNew();
    // A view of the derived class only; fresh remains the owner, so this pointer must not be
    // deleted or outlive it.
    auto* groove = dynamic_cast<NGrooveMaterialSettings*>(fresh.get());
    ASSERT_NE(groove, nullptr);
    EXPECT_DOUBLE_EQ(groove->mGrooveWidening.mWideningFeed.GetValue(), 0.01);
    EXPECT_DOUBLE_EQ(groove->mSpiral.mGeneral.mToolRpm.GetValue(), 5.0);
    // Checks the other direction: setting 7 here leaves the 12 of the prototype, so the two share
    // no parameter storage.
    groove->mSpiral.mGeneral.mToolRpm.SetValue(7);
    EXPECT_DOUBLE_EQ(prototype.mSpiral.mGeneral.mToolRpm.GetValue(), 12.0);
}

} // namespace
