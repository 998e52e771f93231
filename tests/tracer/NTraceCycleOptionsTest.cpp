/*
 * Pins the default selections of the trace options and the way button labels follow the lists. A
 * list keeps a selected ID, MoveToNext advances it in the list's own order, and the matching
 * button's label changes with no further call from the test. The active option button is
 * different: its label stays when the frame-or-pattern choice moves.
 */
#include "tracer/NTraceCycleOptions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TraceCycleOptions, StartsWithTheDefaultChoicesAndTheirLabels)
{
    const NTraceCycleOptions options;

    // An ID has meaning only within its list: 2 is "Both" in the frame's eye list but "Plastic" in
    // the pattern type list.
    EXPECT_EQ(options.mFrameOptions.mEyeList.GetId(), 2);
    EXPECT_EQ(options.mFrameOptions.mFrameTypeList.GetId(), 1);
    EXPECT_EQ(options.mBlankOptions.mEyeList.GetId(), 0);
    EXPECT_EQ(options.mBlankOptions.mPatternTypeList.GetId(), 2);
    EXPECT_EQ(options.mBlankOptions.mObjectList.GetId(), 1);
    EXPECT_EQ(options.mFrameOrPatternList.GetId(), 0);

    EXPECT_EQ(options.mFrameOptions.mEyeButton.GetUILabel(), "Both");
    EXPECT_EQ(options.mFrameOptions.mFrameTypeButton.GetUILabel(), "Metal");
    EXPECT_EQ(options.mBlankOptions.mEyeButton.GetUILabel(), "Right");
    EXPECT_EQ(options.mBlankOptions.mPatternTypeButton.GetUILabel(), "Plastic");
    EXPECT_EQ(options.mBlankOptions.mObjectButton.GetUILabel(), "Beveled Lens");
    EXPECT_EQ(options.mActiveOptionButton.GetUILabel(), "Frame / Lens");

    // The name is separate from the label and need not match the field: the pattern type button is
    // named "Frame" and the object button "Pattern".
    EXPECT_EQ(options.mFrameOptions.mEyeButton.GetName(), "Eye");
    EXPECT_EQ(options.mBlankOptions.mPatternTypeButton.GetName(), "Frame");
    EXPECT_EQ(options.mBlankOptions.mObjectButton.GetName(), "Pattern");
    EXPECT_EQ(options.mActiveOptionButton.GetName(), "ActiveOptionBtn");
}

struct Step {
    int id;
    const char* label;
};

// Pressing a button moves its list to the next item, round the list; the label follows.
void ExpectCycle(NUIListParam& list, const NUIButtonParam& button, std::initializer_list<Step> steps)
{
    // The first step is the item after the current selection, so a full round ends on the item it
    // began with.
    for (const Step& step : steps) {
        list.MoveToNext();
        EXPECT_EQ(list.GetId(), step.id);
        EXPECT_EQ(button.GetUILabel(), step.label);
    }
}

TEST(TraceCycleOptions, ButtonLabelsFollowTheSelectionRoundEachList)
{
    NTraceCycleOptions options;
    NFrameTraceOptions& frame = options.mFrameOptions;
    NBlankTraceOptions& blank = options.mBlankOptions;

    // The order is not numeric: from the default 1 the list goes to 6, 5 and 2, and the fourth
    // move proves the wrap back to 1.
    ExpectCycle(frame.mFrameTypeList, frame.mFrameTypeButton,
                {{6, "Plastic Wrap"}, {5, "Metal Wrap"}, {2, "Plastic"}, {1, "Metal"}});
    ExpectCycle(frame.mEyeList, frame.mEyeButton, {{0, "Right"}, {1, "Left"}, {2, "Both"}});
    ExpectCycle(blank.mEyeList, blank.mEyeButton, {{1, "Left"}, {0, "Right"}});
    ExpectCycle(blank.mPatternTypeList, blank.mPatternTypeButton,
                {{1, "Metal"}, {4, "Groove"}, {3, "Rimless"}, {2, "Plastic"}});
    ExpectCycle(blank.mObjectList, blank.mObjectButton,
                {{2, "Pattern"}, {5, "Rimless Lens"}, {1, "Beveled Lens"}});
}

TEST(TraceCycleOptions, FrameOrPatternChoiceLeavesTheActiveButtonLabel)
{
    NTraceCycleOptions options;
    // The options object is registered as observer of its own list before the change, and removed
    // again before it goes out of scope.
    options.mFrameOrPatternList.AddObserver(&options);

    options.mFrameOrPatternList.GoToID(NTraceCycleOptions::PATTERN);

    EXPECT_EQ(options.mFrameOrPatternList.GetId(), 2);
    EXPECT_EQ(options.mActiveOptionButton.GetUILabel(), "Frame / Lens");
    options.mFrameOrPatternList.RemoveObserver(&options);
}

} // namespace
