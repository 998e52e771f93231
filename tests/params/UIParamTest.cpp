/*
 * Checks what the NUI classes add to a value parameter: label, visibility, enabling, unit,
 * precision, format options and access level. The tests set a parameter up, usually attach a
 * Recorder as its observer, act, and then compare the notification count and sometimes the source
 * and hint. The point of attachment matters, since Init announces too and would otherwise be
 * counted. Text input goes through static setters that take the parameter by pointer, while
 * assignment tests show which attributes travel from one object to another.
 */
#include "Recorder.h"

#include "params/NUIAngleParam.h"
#include "params/NUIBoolParam.h"
#include "params/NUIButtonParam.h"
#include "params/NUIDoubleParam.h"
#include "params/NUIIntParam.h"
#include "params/NUIListParam.h"
#include "params/NUIStringParam.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using ParamTest::Recorder;

TEST(UIParamTest, EveryClassCarriesItsTypeCode)
{
    // Holds a factory instead of an object, so the loop builds a fresh parameter and sees its
    // construction defaults.
    struct TypeCase {
        std::function<std::unique_ptr<NParam>()> make;
        int type;
        bool ui;
    };
    // The codes pair up: a UI class has the code of its plain class plus 6, such as 1 for
    // NIntParam and 7 for NUIIntParam. The button has code 12 and no plain partner here.
    const TypeCase cases[] = {
        {[] { return std::make_unique<NBoolParam>(); }, 0, false},
        {[] { return std::make_unique<NIntParam>(); }, 1, false},
        {[] { return std::make_unique<NDoubleParam>(); }, 2, false},
        {[] { return std::make_unique<NStringParam>(); }, 3, false},
        {[] { return std::make_unique<NListParam>(); }, 4, false},
        {[] { return std::make_unique<NAngleParam>(); }, 5, false},
        {[] { return std::make_unique<NUIBoolParam>(); }, 6, true},
        {[] { return std::make_unique<NUIIntParam>(); }, 7, true},
        {[] { return std::make_unique<NUIDoubleParam>(); }, 8, true},
        {[] { return std::make_unique<NUIStringParam>(); }, 9, true},
        {[] { return std::make_unique<NUIListParam>(); }, 10, true},
        {[] { return std::make_unique<NUIAngleParam>(); }, 11, true},
        {[] { return std::make_unique<NUIButtonParam>(); }, 12, true},
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.type);
        std::unique_ptr<NParam> param = c.make();
        EXPECT_EQ(param->GetType(), c.type);
        NUIParam* ui = NUIParam::FromParam(param.get());
        // ASSERT leaves the test on a mismatch. Plain classes must give null and skip the
        // attribute checks below.
        ASSERT_EQ(ui != nullptr, c.ui);
        if (ui == nullptr) {
            continue;
        }
        // The way back from the UI part must lead to the very object the lookup started from, not
        // to a copy.
        EXPECT_EQ(&ui->GetParamPart(), param.get());
        EXPECT_EQ(ui->GetUILabel(), "");
        EXPECT_TRUE(ui->IsVisible());
        EXPECT_TRUE(ui->IsEnabled());
        EXPECT_EQ(ui->GetUnit(), 0);
        EXPECT_EQ(ui->GetPrecision(), 2u);
        EXPECT_EQ(ui->GetFormatOptions(), 0u);
        EXPECT_EQ(ui->GetAccessLevel(), 0);
    }
}

TEST(UIParamTest, DisplayUnits)
{
    // The index is the unit code, so the order of the entries is what is being tested: 3 gives
    // "rad" and 5 gives "dpt". Codes 0, 4 and 12 have no text.
    const char* const units[] = {"", "mm", "\xC2\xB0", "rad", "", "dpt", "lbs", "%", "kRPM", "mm/s", "m/min", "s", ""};
    NUIDoubleParam param;
    // The bound 12 is the last index of the 13 entries; a new unit needs both the table and this
    // bound extended.
    for (int code = 0; code <= 12; ++code) {
        param.SetUnit(code);
        EXPECT_EQ(param.GetDisplayUnit(), units[code]) << code;
    }
    param.SetUnit(-1);
    EXPECT_EQ(param.GetDisplayUnit(), "");
}

TEST(UIParamTest, AttributeSettersNotifyOnlyOnAChange)
{
    NUIIntParam param;
    param.Init(1, 0, 10, "Count");
    Recorder recorder;
    param.AddObserver(&recorder);
    // Init comes before this line, so the flag is cleared by hand. The last check can then show
    // that the attribute setters leave it alone.
    param.mSet = false;

    // These are the values a new parameter already has, so six calls must give no notification.
    param.SetUnit(0);
    param.SetVisible(true);
    param.SetEnabled(true);
    param.SetPrecision(2);
    param.SetFormatOptions(0);
    param.SetUILabel("");
    EXPECT_EQ(recorder.Count(), 0);

    // Now each of the six values differs from the present one, and each call must notify once.
    param.SetUnit(3);
    param.SetVisible(false);
    param.SetEnabled(false);
    param.SetPrecision(4);
    param.SetFormatOptions(1);
    param.SetUILabel("Count of lenses");
    EXPECT_EQ(recorder.Count(), 6);
    EXPECT_EQ(param.GetDisplayUnit(), "rad");
    // Attributes are announced with hint 0, the same as a plain value change, so an observer
    // cannot tell the two apart by the hint.
    for (size_t i = 0; i < recorder.mSources.size(); ++i) {
        EXPECT_EQ(recorder.mSources[i], static_cast<NParam*>(&param)); // the NParam part
        EXPECT_EQ(recorder.mHints[i], 0);
    }
    EXPECT_FALSE(param.mSet); // attributes are not values
}

TEST(UIParamTest, StaticAttributeSettersReadTheirWords)
{
    struct WordCase {
        const char* text;
        bool visible;
        bool enabled;
    };
    // Both setters get the same text, but the second one answers "disabled?", so its result is
    // reversed: "false" hides the parameter and leaves it enabled. Words outside the false group
    // count as true, even "no" and the empty text, which keep it visible and disable it.
    const WordCase cases[] = {
        {"FALSE", false, true}, {"false", false, true}, {"False", false, true}, {"0", false, true},
        {"no", true, false},    {"true", true, false},  {"1", true, false},     {"", true, false},
    };
    for (const WordCase& c : cases) {
        SCOPED_TRACE(c.text);
        NUIBoolParam param;
        NUIParam::StaticSetVisible(&param, c.text);
        NUIParam::StaticSetDisabled(&param, c.text);
        EXPECT_EQ(param.IsVisible(), c.visible);
        EXPECT_EQ(param.IsEnabled(), c.enabled);
    }

    NUIIntParam param;
    // The leading number is read and the rest ignored: "5x" becomes code 5, which displays as
    // "dpt".
    NUIParam::StaticSetUnit(&param, "5x");
    NUIParam::StaticSetFormatOptions(&param, "1");
    NUIParam::StaticSetUILabel(&param, "Thickness");
    EXPECT_EQ(param.GetDisplayUnit(), "dpt");
    EXPECT_EQ(param.GetFormatOptions(), 1u);
    EXPECT_EQ(param.GetUILabel(), "Thickness");
}

TEST(UIParamTest, StaticLimitSettersDoNotRevalidate)
{
    NUIDoubleParam length;
    length.Init(5, 0, 10, "Length");
    Recorder recorder;
    length.AddObserver(&recorder);

    // The new minimum 6.5 lies above the present value 5, yet the parameter stays valid and
    // silent, because validity is not worked out again here.
    NDoubleParam::StaticSetMinValue(&length, "6.5");
    EXPECT_EQ(length.mMin, 6.5);
    EXPECT_TRUE(length.IsValid());
    EXPECT_EQ(recorder.Count(), 0);

    // The next SetValue does check: 5.5 would fit the old range 0 to 10 but is below 6.5.
    length.SetValue(5.5);
    EXPECT_FALSE(length.IsValid());

    NUIIntParam count;
    count.Init(5, 0, 10, "Count");
    // The same holds for integers: 5 is above the new maximum 3 and still counts as valid.
    NIntParam::StaticSetMaxValue(&count, "3");
    EXPECT_TRUE(count.IsValid());
    EXPECT_EQ(count.mMax, 3);
    NIntParam::StaticSetMinValue(&count, "-2");
    EXPECT_EQ(count.mMin, -2);
}

TEST(UIParamTest, InboundValueSetterLeavesTheAccessLevelToItsCaller)
{
    // The level is only readable here; the HMI input path refuses writes below it.
    NUIIntParam limit;
    limit.Init(1, 0, 10, "Limit");
    limit.mAccessLevel = 1;
    const NParam* asParam = &limit;
    ASSERT_NE(NUIParam::FromParam(asParam), nullptr);
    EXPECT_EQ(NUIParam::FromParam(asParam)->GetAccessLevel(), 1);

    // The text is stored although the level is 1, so code that calls this setter must compare
    // levels beforehand.
    NParam::StaticSetValueAsString(&limit, "7");
    EXPECT_EQ(limit.GetValue(), 7);
}

TEST(UIParamTest, InitOfAnAngleLabelsItWithItsName)
{
    NUIAngleParam tilt;
    Recorder recorder;
    // Attached before InitAngle on purpose, so that both of its notifications are counted.
    tilt.AddObserver(&recorder);
    tilt.InitAngle(NAngle(0.5), NAngle(0.0), NAngle(1.0), "TiltAngle");
    EXPECT_EQ(tilt.GetUILabel(), "TiltAngle");
    EXPECT_EQ(recorder.Count(), 2); // the value, then the label

    // An integer gets no such label: its Init leaves the label empty.
    NUIIntParam count;
    count.Init(1, 0, 2, "Count");
    EXPECT_EQ(count.GetUILabel(), "");
}

TEST(UIParamTest, ButtonNamesItselfUntilGivenAnActionValue)
{
    NUIButtonParam button;
    button.mName = "Start";
    EXPECT_EQ(button.GetActionValue(), "Start");
    EXPECT_EQ(button.GetDefaultToString(), "Start");
    EXPECT_TRUE(button.IsValid());
    // A button may be empty and valid at once, unlike a new NIntParam, which is empty and invalid.
    EXPECT_TRUE(button.mEmpty);
    EXPECT_FALSE(button.mInvalidWhenCleared);

    Recorder recorder;
    button.AddObserver(&recorder);
    button.SetActionValue("GO");
    EXPECT_EQ(button.GetActionValue(), "GO");
    // Setting the same action value again still notifies, which makes 2 for the two calls.
    button.SetActionValue("GO");
    EXPECT_EQ(recorder.Count(), 2);
    // An empty action value brings back the name as the fallback.
    button.SetActionValue("");
    EXPECT_EQ(button.GetActionValue(), "Start");
}

TEST(UIParamTest, ButtonAnnouncesEveryNonEmptyPress)
{
    NUIButtonParam button;
    Recorder recorder;
    button.AddObserver(&recorder);

    testing::internal::CaptureStdout();
    // The empty text is logged to the console but not announced, so three calls give three lines
    // and two notifications. The repeated "press" counts again, since each press is an event and
    // not a change of value.
    NParam::StaticSetValueAsString(&button, "");
    NParam::StaticSetValueAsString(&button, "press");
    NUIButtonParam::StaticSetReceivedValue(&button, "press");
    // Fetched before the checks, because capturing would otherwise swallow their failure messages
    // too.
    const std::string console = testing::internal::GetCapturedStdout();

    EXPECT_EQ(recorder.Count(), 2);
    EXPECT_EQ(button.ToString(), "press");
    EXPECT_EQ(console, "NUIButtonParam::SetValueAsString \n"
                       "NUIButtonParam::SetValueAsString press\n"
                       "NUIButtonParam::SetReceivedValue press\n");
}

TEST(UIParamTest, DoubleAssignmentCopiesAttributesButNotFormatOptions)
{
    NUIDoubleParam source;
    source.Init(2, 0, 5, "source");
    source.SetUILabel("Height");
    source.SetUnit(1);
    source.SetPrecision(3);
    source.SetFormatOptions(1);
    source.mAccessLevel = 2;
    NUIDoubleParam target;
    // Same value as the source, so the value notification counted below does not depend on a
    // difference.
    target.Init(2, 0, 5, "target");
    Recorder recorder;
    target.AddObserver(&recorder);

    target = source;

    EXPECT_EQ(target.GetName(), "target");
    EXPECT_EQ(target.GetUILabel(), "Height");
    EXPECT_EQ(target.GetDisplayUnit(), "mm");
    EXPECT_EQ(target.GetPrecision(), 3u);
    // Format options stay at 0 although the source has 1. The access level is copied, but without
    // a notification of its own.
    EXPECT_EQ(target.GetFormatOptions(), 0u);
    EXPECT_EQ(target.GetAccessLevel(), 2);
    EXPECT_EQ(recorder.Count(), 4); // unit, precision, label, then the value
}

TEST(UIParamTest, StringAssignmentForms)
{
    NUIStringParam source;
    source.Init("abc", "source");
    source.SetUILabel("Name");
    source.SetPrecision(5);
    NUIStringParam target;
    Recorder recorder;
    target.AddObserver(&recorder);

    target = source;
    EXPECT_EQ(target.GetValue(), "abc");
    EXPECT_EQ(target.GetDefaultValue(), "abc");
    EXPECT_EQ(target.GetUILabel(), "Name");
    // Precision is not copied for texts: the target keeps 2 while the source has 5. NUIDoubleParam
    // does copy it.
    EXPECT_EQ(target.GetPrecision(), 2u);
    EXPECT_EQ(recorder.Count(), 3); // the text, the label, once more

    // Each plain text assignment adds one notification, taking the count from 3 to 5.
    target = std::string("def");
    target = "ghi";
    EXPECT_EQ(target.GetValue(), "ghi");
    EXPECT_EQ(recorder.Count(), 5);
}

TEST(UIParamTest, ListAssignmentMovesTheSelectionAndAnnouncesOnceMore)
{
    NUIListParam source;
    source.AddItem("One", "", 1);
    source.AddItem("Two", "", 2);
    source.GoToID(2);
    source.SetVisible(false);
    NUIListParam target;
    // The target needs the same ids as the source, since the selection is expected to end on id 2.
    target.AddItem("One", "", 1);
    target.AddItem("Two", "", 2);
    Recorder recorder;
    target.AddObserver(&recorder);

    target = source;

    EXPECT_EQ(target.GetId(), 2);
    EXPECT_FALSE(target.IsVisible());
    // Two notifications in all, although both the selection and the visibility changed: one with
    // the selection hint, then one with hint 0.
    EXPECT_EQ(recorder.mHints, (std::vector<int>{NListParam::ITEM_SELECTED, 0}));
}
