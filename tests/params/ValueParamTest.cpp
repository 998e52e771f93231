/*
 * Checks how value parameters store, validate, print and announce their values, and how linked
 * twins pass a change on. Small factories return ready parameters as NParam, so one loop can run
 * several types through a table of cases. Recorders are usually attached or reset after the setup,
 * because Init notifies as well. Reading depends on validity: an invalid integer or angle reads as
 * its default, while the stored value remains underneath. Link tests first initialise both twins,
 * then enable the link, and only then act.
 */
#include "Recorder.h"

#include "params/NAngleParam.h"
#include "params/NBoolParam.h"
#include "params/NDoubleParam.h"
#include "params/NIntParam.h"
#include "params/NStringParam.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>

using ParamTest::Recorder;

namespace {

// In radians, the unit NAngle is built from here, so the angle limits below mean -180 to 180
// degrees.
constexpr double PI = 3.141592653589793;

// Init sets the value to the default, so the wanted value must be set after it. Int(5, 0, 100, 3)
// holds 5 with default 3, which the reset case relies on.
std::unique_ptr<NParam> Int(int value, int min = 0, int max = 100, int defaultValue = 0)
{
    auto param = std::make_unique<NIntParam>();
    param->Init(defaultValue, min, max, "Count");
    param->SetValue(value);
    return param;
}

// The default is fixed at 0, so a reset of Double(5) prints "0.000000".
std::unique_ptr<NParam> Double(double value, double min = 0, double max = 100)
{
    auto param = std::make_unique<NDoubleParam>();
    param->Init(0, min, max, "Length");
    param->SetValue(value);
    return param;
}

// Takes no arguments, so the function itself can stand in a table as the factory.
std::unique_ptr<NParam> Angle()
{
    auto param = std::make_unique<NAngleParam>();
    param->InitAngle(NAngle(0.0), NAngle(-PI), NAngle(PI), "Tilt");
    return param;
}

// Init leaves the default of a bool at false, whatever value is passed here.
std::unique_ptr<NParam> Bool(bool value)
{
    auto param = std::make_unique<NBoolParam>();
    param->Init(value, "Flag");
    return param;
}

std::unique_ptr<NParam> Text(const std::string& value)
{
    auto param = std::make_unique<NStringParam>();
    param->Init(value, "Name");
    return param;
}

template <typename T>
T& As(NParam& param)
{
    // A cast of a reference throws std::bad_cast on the wrong type, so a table row that mixes up
    // types fails at once instead of using a null pointer.
    return dynamic_cast<T&>(param);
}

// The action gets the base class and casts it back itself, which lets all types share one table.
// The notification count covers the action alone, not the factory.
struct SetterCase {
    const char* story;
    std::function<std::unique_ptr<NParam>()> make;
    std::function<void(NParam&)> act;
    int notifications;
    std::string text;
    bool valid;
};

} // namespace

TEST(ValueParamTest, SettersNotifyOnlyOnARealChange)
{
    // Doubles have a tolerance: a step of 5e-7 is stored but not announced, a step of 2e-6 is
    // announced. Integers and bools stay silent on an equal value, while texts notify even then.
    // Out of limits, a double still prints its number and an integer prints "?".
    const SetterCase cases[] = {
        {"double moved by 5e-7 is stored silently", [] { return Double(1.0); },
         [](NParam& p) { As<NDoubleParam>(p).SetValue(1.0000005); }, 0, "1.000001", true},
        {"double moved by 2e-6 notifies once", [] { return Double(1.0); },
         [](NParam& p) { As<NDoubleParam>(p).SetValue(1.000002); }, 1, "1.000002", true},
        {"double out of limits keeps and prints its value", [] { return Double(1.0); },
         [](NParam& p) { As<NDoubleParam>(p).SetValue(250.5); }, 1, "250.500000", false},
        {"double to NaN and back notifies", [] { return Double(1.0); },
         [](NParam& p) {
             // Ordered comparisons with NaN are false, so a plain difference test would miss both
             // the step to NaN and the step back. Both must notify, hence the count of 2.
             As<NDoubleParam>(p).SetValue(std::nan(""));
             As<NDoubleParam>(p).SetValue(1.0);
         },
         2, "1.000000", true},
        {"double held back with notify false", [] { return Double(1.0); },
         [](NParam& p) { As<NDoubleParam>(p).SetValue(2.0, false, nullptr, false, true); }, 0, "2.000000", true},
        {"int set to its present value", [] { return Int(5); }, [](NParam& p) { As<NIntParam>(p).SetValue(5); }, 0,
         "5", true},
        {"int set to another value", [] { return Int(5); }, [](NParam& p) { As<NIntParam>(p).SetValue(6); }, 1, "6",
         true},
        {"int out of limits reads ?", [] { return Int(5); }, [](NParam& p) { As<NIntParam>(p).SetValue(101); }, 1, "?",
         false},
        {"text set to its present text still notifies", [] { return Text("abc"); },
         [](NParam& p) { As<NStringParam>(p).SetValue("abc"); }, 1, "abc", true},
        {"text set to an empty text", [] { return Text("abc"); }, [](NParam& p) { As<NStringParam>(p) = ""; }, 1, "",
         false},
        {"bool set to its present value", [] { return Bool(true); },
         [](NParam& p) { As<NBoolParam>(p).SetValue(true); }, 0, "true", true},
        {"bool switched", [] { return Bool(true); }, [](NParam& p) { As<NBoolParam>(p).SetValue(false); }, 1, "false",
         true},
        {"angle from the text 90", Angle, [](NParam& p) { NParam::StaticSetValueAsString(&p, "90"); }, 1,
         "90.000000000000", true},
        {"angle in degrees", Angle, [](NParam& p) { As<NAngleParam>(p).SetDegrees(-45); }, 1, "-45.000000000000",
         true},
        {"int reset to its default", [] { return Int(5, 0, 100, 3); }, [](NParam& p) { p.ResetToDefault(); }, 1, "3",
         true},
        {"double reset to its default", [] { return Double(5); }, [](NParam& p) { p.ResetToDefault(); }, 1,
         "0.000000", true},
    };
    for (const SetterCase& c : cases) {
        SCOPED_TRACE(c.story);
        std::unique_ptr<NParam> param = c.make();
        Recorder recorder;
        // Attached after the factory has run, so the notifications of Init and of the first
        // SetValue are not counted.
        param->AddObserver(&recorder);
        param->mSet = false;

        c.act(*param);

        EXPECT_EQ(recorder.Count(), c.notifications);
        EXPECT_EQ(param->ToString(), c.text);
        EXPECT_EQ(param->IsValid(), c.valid);
        // This holds for the silent rows too: setting a parameter to the value it already has
        // still marks it as set.
        EXPECT_TRUE(param->mSet);
        // An empty text is invalid but does not raise this flag, so mEmpty means "holds no value"
        // and not "text of length zero".
        EXPECT_FALSE(param->mEmpty);
        for (size_t i = 0; i < recorder.mSources.size(); ++i) {
            EXPECT_EQ(recorder.mSources[i], param.get());
            EXPECT_EQ(recorder.mHints[i], 0);
        }
    }
}

TEST(ValueParamTest, HeldBackChangeIsDeliveredByTheHolder)
{
    NDoubleParam param;
    param.Init(1, 0, 10, "x");
    Recorder recorder;
    param.AddObserver(&recorder);
    // The parameter keeps the address and not a copy, as the check of mHint shows, so the variable
    // has to outlive the held-back change.
    int hint = 0;

    // The value is stored at once and only the notification waits. mChanged and mHint record what
    // is still to be told.
    param.SetValue(2, false, &hint, false, true);
    EXPECT_EQ(recorder.Count(), 0);
    EXPECT_TRUE(param.mChanged);
    EXPECT_EQ(param.mHint, &hint);

    // Nothing is delivered until the caller does this.
    param.NotifyObservers();
    EXPECT_EQ(recorder.Count(), 1);
}

TEST(ValueParamTest, FreshParametersHoldTheirConstructionState)
{
    // Without Init an integer is empty, invalid and reads INT_MIN, so a caller has to ask IsValid
    // before using the number.
    NIntParam count;
    EXPECT_EQ(count.GetName(), "(none)");
    EXPECT_TRUE(count.mEmpty);
    EXPECT_FALSE(count.IsValid());
    EXPECT_FALSE(count.mSet);
    EXPECT_EQ(count.GetValue(), INT_MIN);
    EXPECT_EQ(count.mMax, INT_MAX);
    EXPECT_EQ(count.ToString(), "?");

    NDoubleParam length;
    EXPECT_FALSE(length.IsValid());
    // The same bounds as for the integer, written as doubles.
    EXPECT_EQ(length.GetValue(), -2147483648.0);
    EXPECT_EQ(length.mMax, 2147483647.0);

    // A bool has no such empty start: it is valid and false from construction.
    NBoolParam flag;
    EXPECT_TRUE(flag.IsValid());
    EXPECT_FALSE(flag.mEmpty);
    EXPECT_FALSE(flag.GetValue());

    NStringParam text;
    EXPECT_TRUE(text.mEmpty);
    // The flag and the method differ here: mValid is true while IsValid also asks for a text. Code
    // that wants to know whether the text is usable needs the method.
    EXPECT_TRUE(text.mValid);
    EXPECT_FALSE(text.IsValid()); // no text yet
    EXPECT_EQ(text.mAttribute, 32);
}

TEST(ValueParamTest, TextsAreReadAsTheNumberAndWordRulesSay)
{
    struct TextCase {
        std::function<std::unique_ptr<NParam>()> make;
        const char* text;
        const char* expected;
    };
    // The limits span the whole int range, so even a saturated result stays valid and prints as a
    // number instead of "?".
    auto wideInt = [] { return Int(0, INT_MIN, INT_MAX); };
    // Numbers are read from the front and the rest is dropped; without digits the result is 0.
    // 4294967301 is 2^32 + 5, so wrapping would turn it into a harmless-looking 5. The words for
    // true are matched exactly: "true" and "ja" count, "TRUE" and "True" do not. The bool rows
    // start from the opposite value, so the text must really have switched them.
    const TextCase cases[] = {
        {wideInt, "12abc", "12"},
        {wideInt, "", "0"},
        {wideInt, "  -7", "-7"},
        {wideInt, "abc", "0"},
        // A long text saturates instead of wrapping into the limits.
        {wideInt, "4294967301", "2147483647"},
        {wideInt, "-99999999999", "-2147483648"},
        {[] { return Double(0); }, "2.5xyz", "2.500000"},
        {[] { return Double(0); }, "1e1", "10.000000"},
        {Angle, "abc", "0.000000000000"},
        {Angle, "30.5", "30.500000000000"},
        {[] { return Bool(false); }, "1", "true"},
        {[] { return Bool(false); }, "true", "true"},
        {[] { return Bool(false); }, "yes", "true"},
        {[] { return Bool(false); }, "oui", "true"},
        {[] { return Bool(false); }, "ja", "true"},
        {[] { return Bool(true); }, "TRUE", "false"},
        {[] { return Bool(true); }, "True", "false"},
        {[] { return Bool(true); }, "no", "false"},
        {[] { return Text("x"); }, " keep blanks ", " keep blanks "},
    };
    for (const TextCase& c : cases) {
        std::unique_ptr<NParam> param = c.make();
        // The name comes from the factory's Init, so a failure reads like: Count <- '12abc'.
        SCOPED_TRACE(param->GetName() + " <- '" + c.text + "'");
        NParam::StaticSetValueAsString(param.get(), c.text);
        EXPECT_EQ(param->ToString(), c.expected);
    }
}

TEST(ValueParamTest, DefaultTextsRoundTrip)
{
    NIntParam count;
    count.Init(4, 0, 10, "Count");
    // Init made 4 both value and default; only the default moves to 7.
    NParam::StaticSetDefaultValueAsString(&count, "7");
    EXPECT_EQ(count.GetDefaultToString(), "7");
    EXPECT_EQ(count.GetValue(), 4); // only the default changed

    NDoubleParam length;
    // The default can be set from text without an Init before it.
    length.SetDefaultValueAsString("0.25");
    EXPECT_EQ(length.GetDefaultToString(), "0.250000");

    NBoolParam flag;
    // The word is turned into a bool and printed in its own form, so "ja" comes back as "true".
    flag.SetDefaultValueAsString("ja");
    EXPECT_EQ(flag.GetDefaultToString(), "true");

    NStringParam text;
    text.SetDefaultValueAsString("abc");
    EXPECT_EQ(text.GetDefaultToString(), "abc");
}

TEST(ValueParamTest, InitStoresLimitsAnnouncesTheValueAndThenTakesTheDefault)
{
    NIntParam count;
    Recorder recorder;
    // Attached before Init, so the single notification counted is the one Init sends for the
    // value.
    count.AddObserver(&recorder);
    count.Init(5, 0, 10, "Count");
    EXPECT_EQ(count.GetName(), "Count");
    EXPECT_EQ(count.GetValue(), 5);
    EXPECT_TRUE(count.IsValid());
    EXPECT_TRUE(count.IsSetToDefault());
    EXPECT_EQ(recorder.Count(), 1);

    NStringParam text;
    // The same recorder goes on counting, so 2 is the total over both parameters.
    text.AddObserver(&recorder);
    text.Init("abc", "Name");
    EXPECT_EQ(text.GetValue(), "abc");
    EXPECT_EQ(text.GetDefaultValue(), "abc");
    EXPECT_EQ(recorder.Count(), 2);
}

TEST(ValueParamTest, BoolInitSetsTheValueOnly)
{
    NBoolParam flag;
    // Unlike the integer and text versions, this Init leaves the default alone. A bool that should
    // reset to true needs its default set separately.
    flag.Init(true, "x");
    EXPECT_TRUE(flag.GetValue());
    EXPECT_FALSE(flag.GetDefaultValue());
    EXPECT_FALSE(flag.IsSetToDefault());
    flag.ResetToDefault();
    EXPECT_FALSE(flag.GetValue());
}

TEST(ValueParamTest, AngleDefaultStaysInRadiansThroughReset)
{
    NAngleParam tilt;
    tilt.InitAngle(NAngle::FromDegrees(30), NAngle::FromDegrees(-90), NAngle::FromDegrees(90), "Tilt");
    // Moves the value away from the default of 30 degrees, so that the reset has something to
    // undo.
    tilt.SetDegrees(60);
    EXPECT_NEAR(tilt.GetDegrees(), 60, 1e-9);

    tilt.ResetToDefault();
    EXPECT_NEAR(tilt.GetDegrees(), 30, 1e-9);
    EXPECT_TRUE(tilt.IsSetToDefault());

    // The default's text is the stored radians, so copying it keeps the number.
    NAngleParam copy;
    copy.InitAngle(NAngle(0.0), NAngle::FromDegrees(-90), NAngle::FromDegrees(90), "Tilt");
    // The default's text is in radians while ToString prints degrees, so the two texts cannot be
    // exchanged. 30 degrees travels as about 0.5236.
    copy.SetDefaultValueAsString(tilt.GetDefaultToString());
    copy.ResetToDefault();
    // The looser tolerance allows for digits lost in the text; the checks without a detour through
    // text use 1e-9.
    EXPECT_NEAR(copy.GetDegrees(), 30, 1e-4);

    // Out of limits reads the default, in degrees.
    tilt.SetDegrees(120);
    EXPECT_FALSE(tilt.IsValid());
    EXPECT_NEAR(tilt.GetDegrees(), 30, 1e-9);
    // The text still shows the stored 120 degrees while GetDegrees gives 30, so the two disagree
    // as long as the angle is out of limits.
    EXPECT_EQ(tilt.ToString(), "120.000000000000");
}

TEST(ValueParamTest, ClearKeepsTheValueButReadsTheDefault)
{
    NIntParam count;
    count.Init(3, 0, 10, "Count");
    count.SetValue(7);
    Recorder recorder;
    count.AddObserver(&recorder);

    count.Clear();

    // The stored 7 survives, but GetValue returns the default 3 because the parameter is no longer
    // valid.
    EXPECT_EQ(count.mValue, 7);
    EXPECT_EQ(count.GetValue(), 3);
    EXPECT_FALSE(count.IsValid());
    EXPECT_TRUE(count.mEmpty);
    EXPECT_EQ(recorder.mHints, std::vector<int>{0});

    count.Clear(); // unconditional
    EXPECT_EQ(recorder.Count(), 2);

    NBoolParam flag;
    // A bool is valid from construction, so Clear is what makes it invalid here.
    flag.Clear();
    EXPECT_FALSE(flag.IsValid());
}

namespace {

// Two twins that point at each other, each with a recorder.
template <typename T>
struct Twins {
    // Sets the pointers in both directions but does not enable the link; each test does that
    // itself. The pointers lead to members of this very object, so a copied or moved pair would
    // still point into the old one.
    Twins()
    {
        a.mLink = &b;
        b.mLink = &a;
        a.AddObserver(&seenByA);
        b.AddObserver(&seenByB);
    }
    T a;
    T b;
    Recorder seenByA;
    Recorder seenByB;
};

} // namespace

TEST(ValueParamTest, LinkedDoublesFollowEachOther)
{
    Twins<NDoubleParam> t;
    t.a.Init(1, 0, 10, "a");
    t.b.Init(1, 0, 10, "b");
    // Enabling one side is enough for both directions: a change of b below reaches a as well. The
    // second argument false means no value is pushed now.
    t.a.EnableLink(true, false);
    t.seenByA.Reset();
    t.seenByB.Reset();

    t.a.SetValue(2.5);
    EXPECT_EQ(t.b.GetValue(), 2.5);
    // One notification on each side. If the twin passed the change back, a would be told twice.
    EXPECT_EQ(t.seenByB.Count(), 1);
    EXPECT_EQ(t.seenByA.Count(), 1); // no echo back

    // Written directly, so nothing is sent yet; the default goes along with the next SetValue.
    t.b.mDefault = 9;
    t.b.SetValue(3.5);
    EXPECT_EQ(t.a.GetValue(), 3.5);
    EXPECT_EQ(t.a.mDefault, 9); // the default travels too

    t.seenByB.Reset();
    // After this the twins differ, 9 against 3.5, although the link is still enabled. Code that
    // needs equal twins after a reset must set the value itself.
    t.a.ResetToDefault(); // a reset of a double stays local
    EXPECT_EQ(t.a.GetValue(), 9);
    EXPECT_EQ(t.b.GetValue(), 3.5);
    EXPECT_EQ(t.seenByB.Count(), 0);
}

TEST(ValueParamTest, EnableLinkWithPushAlwaysTellsTheTwin)
{
    Twins<NIntParam> t;
    t.a.Init(4, 0, 10, "a");
    t.b.Init(4, 0, 10, "b");
    t.seenByB.Reset();

    // Both hold 4, so an ordinary set would be silent. The push must notify b all the same.
    t.a.EnableLink(true, true);
    EXPECT_TRUE(t.a.mLinkEnabled);
    EXPECT_TRUE(t.b.mLinkEnabled);
    EXPECT_EQ(t.seenByB.Count(), 1);

    NIntParam lonely;
    // Forced on by hand, so the check shows that a parameter without a twin switches the flag off
    // again, even when asked to enable it.
    lonely.mLinkEnabled = true;
    lonely.EnableLink(true, true);
    EXPECT_FALSE(lonely.mLinkEnabled);
    lonely.mLinkEnabled = true;
    lonely.AutoEnableLink();
    EXPECT_FALSE(lonely.mLinkEnabled);
}

TEST(ValueParamTest, AutoEnableLinkEnablesOnlyEqualTwins)
{
    Twins<NIntParam> t;
    t.a.Init(4, 0, 10, "a");
    t.b.Init(5, 0, 10, "b");
    // 4 against 5: the values differ, so both sides stay unlinked.
    t.a.AutoEnableLink();
    EXPECT_FALSE(t.a.mLinkEnabled);
    EXPECT_FALSE(t.b.mLinkEnabled);

    // Makes the twins equal. The link is still off, so this changes b alone and its notification
    // is cleared on the next line.
    t.b.SetValue(4);
    t.seenByB.Reset();
    t.a.AutoEnableLink();
    EXPECT_TRUE(t.a.mLinkEnabled);
    EXPECT_TRUE(t.b.mLinkEnabled);
    // Enabling announces to the twin once, even though its value was already equal.
    EXPECT_EQ(t.seenByB.Count(), 1);
}

TEST(ValueParamTest, LinkedTextsAndFlagsFollowWithoutEcho)
{
    Twins<NStringParam> texts;
    // The twins are used as constructed, without Init, and the link works regardless.
    texts.a.EnableLink(true, false);
    texts.a.SetValue("abc");
    EXPECT_EQ(texts.b.GetValue(), "abc");
    EXPECT_EQ(texts.seenByA.Count(), 1);
    EXPECT_EQ(texts.seenByB.Count(), 1);
    EXPECT_TRUE(texts.b.mLinkEnabled);

    Twins<NBoolParam> flags;
    flags.a.EnableLink(true, false);
    // Here the change starts at b, the side on which EnableLink was not called, and the default
    // travels with the value again.
    flags.b.mDefault = true;
    flags.b.SetValue(true);
    EXPECT_TRUE(flags.a.GetValue());
    EXPECT_TRUE(flags.a.mDefault);
    EXPECT_EQ(flags.seenByA.Count(), 1);
}

TEST(ValueParamTest, ClearReachesAnEnabledTwin)
{
    Twins<NIntParam> t;
    t.a.Init(4, 0, 10, "a");
    t.b.Init(4, 0, 10, "b");
    t.a.EnableLink(true, false);
    t.seenByB.Reset();

    t.a.Clear();
    // The empty state itself is passed on, not just a value, and b tells its observers once.
    EXPECT_TRUE(t.b.mEmpty);
    EXPECT_FALSE(t.b.IsValid());
    EXPECT_EQ(t.seenByB.Count(), 1);
}

TEST(ValueParamTest, AssignmentCopiesTheValueStateAndAlwaysNotifies)
{
    NIntParam source;
    source.Init(2, -5, 5, "source");
    source.SetValue(-3);
    NIntParam target;
    target.Init(2, -5, 5, "target");
    // Gives the target the same value as the source, so an announcement based on a difference
    // would not come.
    target.SetValue(-3);
    Recorder recorder;
    target.AddObserver(&recorder);
    // Cleared so that the check below shows the assignment itself sets the flag.
    target.mSet = false;

    target = source;
    EXPECT_EQ(recorder.Count(), 1); // equal value, still announced
    // The name identifies the target and is not overwritten.
    EXPECT_EQ(target.GetName(), "target");
    EXPECT_EQ(target.GetValue(), -3);
    EXPECT_EQ(target.mMin, -5);
    EXPECT_TRUE(target.mSet);

    NBoolParam flagSource;
    flagSource.Init(true, "a");
    // Set to differ from the target's false default, so a copied default would show up below.
    flagSource.mDefault = true;
    NBoolParam flag;
    flag.AddObserver(&recorder);
    flag = flagSource;
    EXPECT_TRUE(flag.GetValue());
    EXPECT_FALSE(flag.mDefault); // the default is not copied
    EXPECT_EQ(recorder.Count(), 2);
}
