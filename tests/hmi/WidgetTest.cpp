// The wrappers and the generator: the widget set of a parameter group with its
// value URIs, what goes out when a parameter changes, and what input is taken.
#include "hmi/NUxGenerator.h"
#include "machine/NUserManagement.h"
#include "params/NIntParam.h"
#include "params/NParamGroup.h"
#include "params/NStringParam.h"
#include "params/NUIAngleParam.h"
#include "params/NUIBoolParam.h"
#include "params/NUIButtonParam.h"
#include "params/NUIDoubleParam.h"
#include "params/NUIIntParam.h"
#include "params/NUIListParam.h"
#include "params/NUIStringParam.h"
#include "tests/hmi/HmiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

using HmiTest::HmiRig;
using HmiTest::Sent;

namespace {

const std::string kPrefix = "amqp://page_test";

// A settings group as a data-tree page shows it: every kind of parameter, one of
// them never named and one named with the empty text.
struct Group {
    Group()
    {
        speed.Init(10, -100, 100, "Speed");
        speed.SetUILabel("Speed");
        speed.SetUnit(1);
        // Gets no UI label, unlike speed, so that the fallback from label to name can be tested.
        gain.Init(1.5, 0.0, 100.0, "Gain");
        enabled.Init(true, "Enabled");
        enabled.SetUILabel("On");
        name.Init("abc", "Name");
        choice.mName = "Choice";
        choice.SetUILabel("Choice");
        // The ids 5 and 7 differ from the positions 0 and 1, so a test fails if the two are mixed
        // up. The pictures differ in their ending for the same kind of reason: one is an .svg and
        // the other is not.
        choice.AddItem("One", "file://icons/one.svg", 5);
        choice.AddItem("Two", "icons/two.png", 7);
        // Default and limits are given in radians, while SetDegrees takes degrees. The value 90
        // lies inside the limits of -90 and 180 degrees.
        angle.InitAngle(NAngle(0.5), NAngle(-M_PI / 2), NAngle(M_PI), "Tilt");
        angle.SetDegrees(90.0);
        go.mName = "Go";
        go.SetUILabel("Go!");
        go.SetActionValue("GO_NOW");
        // The default 3 differs from both limits, so a widget that falls back to it can be told
        // from one that clamps to 0 or 9.
        unnamed.Init(3, 0, 9, "(none)");
        unnamed.mName = "(none)";
        empty.Init("", "");
        // The order of these calls is the order of GetParams, and the generator test reads its
        // widgets by that position, 0 for speed up to 8 for empty. A parameter added in between
        // shifts those indices.
        group.Add(&speed);
        group.Add(&gain);
        group.Add(&enabled);
        group.Add(&name);
        group.Add(&choice);
        group.Add(&angle);
        group.Add(&go);
        group.Add(&unnamed);
        group.Add(&empty);
    }

    NUIIntParam speed;
    NUIDoubleParam gain;
    NUIBoolParam enabled;
    NStringParam name;
    NUIListParam choice;
    NUIAngleParam angle;
    NUIButtonParam go;
    NUIIntParam unnamed;
    NStringParam empty;
    // Declared last, so it is destroyed first, while the parameters whose addresses it was given
    // still exist.
    NUtils::NParamGroup group{"Settings"};
};

class WidgetTest : public testing::Test {
protected:
    // The destructor body runs before any member goes, so the rig is quieted while the parameters
    // of g still exist. After that g is destroyed before rig, the reverse of their declaration.
    ~WidgetTest() override { rig.Quiet(); }

    HmiRig rig;
    Group g;
};

TEST_F(WidgetTest, TheGeneratorBuildsTheWidgetSetOfAGroupWithItsValueUris)
{
    std::vector<UxWidget> widgets;
    for (NParam* param : g.group.GetParams()) {
        widgets.push_back(NUxGenerator::ConvertParamToWidget(param, kPrefix, NUxInput::Offered()));
    }
    // Must hold before the fixed indices below are used; a shorter vector would be read past its
    // end.
    ASSERT_EQ(widgets.size(), 9u);

    const UxDataInt& speed = widgets[0].intWidget;
    ASSERT_TRUE(widgets[0].__isset.intWidget);
    EXPECT_EQ(speed.currentValue.value, 10);
    EXPECT_EQ(speed.currentValue.value_URI, "amqp://page_test_Speed_Value");
    EXPECT_EQ(speed.label.value_URI, "amqp://page_test_Speed_UILabel");
    EXPECT_EQ(speed.disable.value_URI, "amqp://page_test_Speed_Disable");
    EXPECT_EQ(speed.defaultValue.value_URI, "amqp://page_test_Speed_DefaultValue");
    EXPECT_EQ(speed.visible.value_URI, "amqp://page_test_Speed_Visible");
    EXPECT_EQ(speed.minValue.value_URI, "amqp://page_test_Speed_MinValue");
    EXPECT_EQ(speed.maxValue.value_URI, "amqp://page_test_Speed_MaxValue");
    EXPECT_EQ(speed.unit.value, "mm");
    EXPECT_EQ(speed.unit.value_URI, "amqp://page_test_Speed_Unit");
    EXPECT_EQ(speed.defaultPosEntry.value_URI, "amqp://page_test_Speed_DefaultPosEntry");
    // Unlike the fields above, readonly is given no URI, so no later change of it can be
    // addressed.
    EXPECT_FALSE(speed.readonly.__isset.value_URI);

    const UxDataDouble& gain = widgets[1].doubleWidget;
    EXPECT_EQ(gain.label.value, "Gain") << "an empty label shows the name";
    EXPECT_EQ(gain.numDigits, 2);

    EXPECT_EQ(widgets[2].boolWidget.currentValue.value_URI, "amqp://page_test_Enabled_Value");
    EXPECT_EQ(widgets[2].boolWidget.label.value, "On");

    const UxDataString& name = widgets[3].stringWidget;
    EXPECT_EQ(name.currentValue.value_URI, "amqp://page_test_Name_Value");
    EXPECT_FALSE(name.__isset.visible) << "a plain parameter has no visible field";
    EXPECT_FALSE(name.label.__isset.value_URI);

    const UxDataSelection& choice = widgets[4].selectionWidget;
    EXPECT_EQ(choice.currentUID.value, 5);
    EXPECT_EQ(choice.currentUID.value_URI, "amqp://page_test_Choice_Value");
    EXPECT_EQ(choice.defaultUID.value, 5) << "the default is an id, not a position";
    ASSERT_EQ(choice.items.size(), 2u);
    // The index is the position, 1, while uID carries the id, 7. The index URI is one for the
    // whole list, but label and visible have the position in theirs and so can be updated item by
    // item.
    EXPECT_EQ(choice.items[1].index.value, 1);
    EXPECT_EQ(choice.items[1].index.value_URI, "amqp://page_test_Choice_Index");
    EXPECT_EQ(choice.items[1].label.value_URI, "amqp://page_test_Choice_Item_1_Label");
    EXPECT_EQ(choice.items[1].visible.value_URI, "amqp://page_test_Choice_Item_1_Visible");
    EXPECT_EQ(choice.items[1].uID.value, 7);
    EXPECT_EQ(choice.items[0].image_data.value, "file://icons/one.svg");
    EXPECT_EQ(choice.items[1].image_data.value, "") << "only an .svg is a list picture";

    const UxDataDouble& angle = widgets[5].doubleWidget;
    // Value and limits are converted for display: 90 degrees stays 90 and the lower limit of -pi/2
    // becomes -90. The tolerance allows for rounding on the way through radians.
    EXPECT_NEAR(angle.currentValue.value, 90.0, 1e-9);
    EXPECT_NEAR(angle.minValue.value, -90.0, 1e-9);
    EXPECT_DOUBLE_EQ(angle.defaultValue.value, 0.5) << "the default stays in radians";

    const UxCommand& go = widgets[6].actionWidget;
    EXPECT_EQ(go.commandType, UxCommandType::SET_VALUE);
    EXPECT_EQ(go.value_URI, "amqp://page_test_Go_Value");
    EXPECT_EQ(go.valueData.value, "GO_NOW");
    EXPECT_EQ(go.valueData.value_URI, "amqp://page_test_Go_ActionValue");
    EXPECT_EQ(go.label.value_URI, "amqp://page_test_Go_UILabel");

    // Names go into the URI as they are. "(none)" keeps its brackets, and the empty name leaves
    // two underscores in a row.
    EXPECT_EQ(widgets[7].intWidget.currentValue.value_URI, "amqp://page_test_(none)_Value");
    EXPECT_EQ(widgets[8].stringWidget.currentValue.value_URI, "amqp://page_test__Value");
    EXPECT_FALSE(widgets[0].__isset.index) << "the page numbers its widgets itself";
}

TEST_F(WidgetTest, OnlyValuesAndListIdsTakeInputFromOutside)
{
    for (NParam* param : g.group.GetParams()) {
        // The returned widget is dropped at once, yet the URIs are still watched below: the
        // binding does not depend on the caller keeping the record.
        NUxGenerator::ConvertParamToWidget(param, kPrefix, NUxInput::Offered());
    }
    for (const char* uri : {"amqp://page_test_Speed_Value", "amqp://page_test_Choice_Value",
                            "amqp://page_test_Tilt_Value", "amqp://page_test_Go_Value"}) {
        EXPECT_TRUE(rig.In().IsWatched(uri)) << uri;
    }
    // These fields are output only. Input to a limit, a label or the disable field from outside
    // has no way in, even though each of them has a URI.
    for (const char* uri :
         {"amqp://page_test_Speed_MinValue", "amqp://page_test_Speed_MaxValue", "amqp://page_test_Speed_DefaultValue",
          "amqp://page_test_Speed_Disable", "amqp://page_test_Speed_Visible", "amqp://page_test_Speed_UILabel",
          "amqp://page_test_Speed_Unit", "amqp://page_test_Speed_DefaultPosEntry", "amqp://page_test_Go_Disable",
          "amqp://page_test_Go_Visible", "amqp://page_test_Choice_DefaultValue", "amqp://page_test_Choice_Index",
          "amqp://page_test_Choice_Item_0_Label"}) {
        EXPECT_FALSE(rig.In().IsWatched(uri)) << uri;
    }
}

TEST_F(WidgetTest, AChangeSendsTheChangedFieldsOnlyInTheirTextForms)
{
    NUxGenerator::ConvertParamToWidget(&g.speed, kPrefix, NUxInput::Offered());
    NUxGenerator::ConvertParamToWidget(&g.gain, kPrefix, NUxInput::Offered());
    NUxGenerator::ConvertParamToWidget(&g.enabled, kPrefix, NUxInput::Offered());
    NUxGenerator::ConvertParamToWidget(&g.angle, kPrefix, NUxInput::Offered());
    NUxGenerator::ConvertParamToWidget(&g.name, kPrefix, NUxInput::Offered());
    NUxGenerator::ConvertParamToWidget(&g.unnamed, kPrefix, NUxInput::Offered());

    // One change for each text form: integers as plain digits, doubles with six decimals, bools as
    // words, angles in degrees and strings unchanged.
    g.speed.SetValue(-42);
    g.gain.SetValue(12.5);
    g.enabled.SetValue(false);
    g.angle.SetDegrees(45.0);
    g.name.SetValue("xyz");
    g.unnamed.SetValue(5);
    // The text 5 queued just before is replaced, and 50 exceeds the limit of 9, so the one value
    // that goes out for this URI is the default, 3.
    g.unnamed.SetValue(50); // outside the limits: the widget shows the default
    // Queued before a sender exists: held, one per URI, and sent in queue order.
    rig.RecordSends();

    const std::vector<Sent> expected = {{"amqp://page_test_Speed_Value", "-42"},
                                        {"amqp://page_test_Gain_Value", "12.500000"},
                                        {"amqp://page_test_Enabled_Value", "false"},
                                        {"amqp://page_test_Tilt_Value", "45.000000"},
                                        {"amqp://page_test_Name_Value", "xyz"},
                                        {"amqp://page_test_(none)_Value", "3"}};
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return rig.Sends().size() >= expected.size(); }));
    // The wait above ends as soon as six sends are there. This pause lets a surplus send arrive,
    // so that the comparison of the whole list can catch it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::vector<Sent> sends = rig.Sends();
    EXPECT_EQ(sends, expected) << "a queued value is replaced by the newest of its URI";

    rig.ClearSends();
    // Sets the value it already has, and the next line notifies without any change. Both reach the
    // binding's side as possible updates, and neither may send, because the field texts are the
    // same as before.
    g.name.SetValue("xyz");
    g.speed.AnnounceChange();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(rig.Sends().empty()) << "an unchanged notification sends nothing";
}

TEST_F(WidgetTest, TheDisableFieldFollowsTheRequiredLevelAndTheEnabledFlag)
{
    rig.RecordSends();
    // Set before the conversion, because the disable field is already worked out when the widget
    // is built.
    g.speed.mAccessLevel = NUserManagement::ADMIN;
    const NUxInteger widget = NUxGenerator::ConvertInteger(&g.speed, kPrefix, NUxInput::Offered());
    EXPECT_TRUE(widget.disable.value) << "Base is below Admin";

    rig.Login(NUserManagement::ADMIN);
    ASSERT_TRUE(rig.WaitForSend({"amqp://page_test_Speed_Disable", "false"}));

    // The level still suffices here, so the enabled flag alone disables the widget. Either
    // condition is enough to do so; both must be met for "false".
    g.speed.SetEnabled(false);
    ASSERT_TRUE(rig.WaitForSend({"amqp://page_test_Speed_Disable", "true"}));
}

TEST_F(WidgetTest, AnImageShowsOnceItHasAPicture)
{
    NStringParam picture;
    picture.Init("png64.AAAA", "EncodedImageData");
    const NUxImage image = NUxGenerator::ConvertImage(&picture, "amqp://page_production_right");
    EXPECT_EQ(image.image_data.value_URI, "amqp://page_production_right_EncodedImageData_ImageString");
    EXPECT_FALSE(image.visible.value) << "hidden at binding even with a picture";
    // ConvertImage takes no input argument, and a picture goes out only, so its URI is not
    // watched.
    EXPECT_FALSE(rig.In().IsWatched("amqp://page_production_right_EncodedImageData_ImageString"));

    // Both changes are queued before anything is sent: the second replaces the first.
    picture.SetValue("png64.BBBB");
    picture.SetValue("");
    rig.RecordSends();
    ASSERT_TRUE(rig.WaitForSend({"amqp://page_production_right_EncodedImageData_Visible", "false"}));
    // Exactly one send, the empty text: "png64.BBBB" never goes out. This check has no wait of its
    // own and relies on the string having gone out by the time the visible field has.
    EXPECT_EQ(rig.SentOn("amqp://page_production_right_EncodedImageData_ImageString"), std::vector<std::string>{""});
}

TEST_F(WidgetTest, AListLetsGoOfItemsTheListDeleted)
{
    rig.RecordSends();
    const NUxList copy = NUxGenerator::ConvertList(&g.choice, kPrefix, NUxInput::Offered());
    ASSERT_EQ(copy.items.size(), 2u);

    // Deletes the items the binding was built on. The binding has to drop them and take up the new
    // ones, which get the same URIs again because those are made from the position.
    g.choice.ClearItems();
    NListItem* first = g.choice.AddItem("Alpha", "", 1);
    NListItem* second = g.choice.AddItem("Beta", "", 2);
    second->SetLabel("Gamma");
    // Setting the member does not notify by itself, so the changed mark and the notification
    // follow by hand. SetLabel above needs neither.
    first->mVisible = false;
    first->mChanged = true;
    first->NotifyObservers();

    ASSERT_TRUE(rig.WaitForSend({"amqp://page_test_Choice_Item_1_Label", "Gamma"}));
    ASSERT_TRUE(rig.WaitForSend({"amqp://page_test_Choice_Item_0_Visible", "false"}));
}

TEST_F(WidgetTest, AChosenItemComesBackOnceAndTheDefaultIdIsNeverAPosition)
{
    rig.RecordSends();
    // 7 is an id and no valid position in a list of two, so a default treated as a position could
    // not give 7 here.
    g.choice.mDefaultId = 7;
    const NUxList copy = NUxGenerator::ConvertList(&g.choice, kPrefix, NUxInput::Offered());
    EXPECT_EQ(copy.defaultUID.value, 7);

    rig.Input("amqp://page_test_Choice_Value", "7");
    ASSERT_TRUE(rig.WaitForSend({"amqp://page_test_Choice_Value", "7"}));
    // Leaves time for a second echo or a stray default to arrive. Without the pause, the count of
    // one below could pass too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(rig.SentOn("amqp://page_test_Choice_DefaultValue").empty());
    EXPECT_EQ(rig.SentOn("amqp://page_test_Choice_Value").size(), 1u);
}

TEST_F(WidgetTest, AButtonWithThePageCommandStringWritesIntoIt)
{
    NStringParam command;
    command.Init("", "Command");
    // Converted before the button, which takes its URI from this record. The press then arrives as
    // a change of the command string instead of going to the button.
    NUxString page = NUxGenerator::ConvertString(&command, "amqp://page_cycle_preferences", NUxInput::Offered());
    const NUxCommand button = NUxGenerator::ConvertCommand(&g.go, "amqp://page_cycle_preferences", &page);
    EXPECT_EQ(button.value_URI, "amqp://page_cycle_preferences_Command_Value");
    // The button keeps its own action value; only the target changes. A press therefore writes
    // "GO_NOW" to the URI of Command.
    EXPECT_EQ(button.valueData.value, "GO_NOW");

    // Created before the input, so that the change it causes is recorded. The value is read from
    // the string at each notification.
    HmiTest::Recorder seen(command, [&] { return command.GetValue(); });
    rig.Input("amqp://page_cycle_preferences_Command_Value", "GO_NOW");
    ASSERT_TRUE(seen.WaitForCount(1));
    EXPECT_EQ(seen.Values().front(), "GO_NOW");
}

TEST_F(WidgetTest, AButtonWithItsOwnUriReceivesThePress)
{
    NUIButtonParam exit;
    exit.mName = "B";
    // Without a page string the button uses its own value URI, made from prefix and name.
    const NUxCommand button = NUxGenerator::ConvertCommand(&exit, "amqp://page_exit", nullptr);
    EXPECT_EQ(button.value_URI, "amqp://page_exit_B_Value");
    EXPECT_EQ(button.valueData.value, "B") << "an empty action value is the name";

    // What was pressed is read with GetReceivedValue, separate from the action value, which stays
    // empty in this test.
    HmiTest::Recorder seen(exit, [&] { return exit.GetReceivedValue(); });
    rig.Input("amqp://page_exit_B_Value", "B");
    ASSERT_TRUE(seen.WaitForCount(1));
    EXPECT_EQ(seen.Values().front(), "B");
}

// The rule of every gated button: out disabled below its level, following the level
// both ways, and still disabled at the level while the button itself is not enabled;
// the generator's binding and a page's own alike. One that went follows it no more.
TEST_F(WidgetTest, AButtonThatNeedsALevelIsDisabledBelowItAndFollowsTheLevel)
{
    rig.RecordSends();
    g.go.mAccessLevel = NUserManagement::TECH;
    NUIButtonParam own;
    own.mName = "Own";
    // A higher level than that of go, so a single login at Tech can open one button and leave the
    // other disabled.
    own.mAccessLevel = NUserManagement::ADMIN;
    const NUxCommand button = NUxGenerator::ConvertCommand(&g.go, kPrefix, nullptr);
    // Held by pointer so that the test can end this binding at a moment of its choice and look at
    // what remains.
    auto owned = std::make_unique<NUxCommand>(&own, kPrefix, nullptr);
    EXPECT_TRUE(button.disable.value) << "Base is below Tech";
    EXPECT_EQ(button.disable.value_URI, "amqp://page_test_Go_Disable");
    EXPECT_EQ(button.valueData.value, "GO_NOW");
    EXPECT_TRUE(owned->Record().disable.value);

    rig.Login(NUserManagement::TECH);
    ASSERT_TRUE(rig.WaitForSend({"amqp://page_test_Go_Disable", "false"}));
    EXPECT_TRUE(owned->Record().disable.value) << "Tech is below Admin";
    // The level stays at Tech while the flag goes off and on again, which shows that the flag
    // works alone and in both directions.
    g.go.SetEnabled(false);
    ASSERT_TRUE(rig.WaitForSend({"amqp://page_test_Go_Disable", "true"}));
    g.go.SetEnabled(true);
    ASSERT_TRUE(rig.WaitForSend({"amqp://page_test_Go_Disable", "false"}));

    rig.Login(NUserManagement::BASE);
    ASSERT_TRUE(rig.WaitForSend({"amqp://page_test_Go_Disable", "true"}));

    // Counted just before the release. The drop must be exactly one: the binding of own leaves,
    // while that of go keeps following the level.
    const int observers = rig.Users().mUserLevel.CountObservers();
    owned.reset();
    EXPECT_EQ(rig.Users().mUserLevel.CountObservers(), observers - 1)
        << "a binding that went follows the level no more";
}

TEST_F(WidgetTest, AButtonWithoutALevelIsNotGated)
{
    // Taken before the conversion. go has no access level here, so an unchanged count afterwards
    // proves that no observer was added to the user level, where each gated button adds one.
    const int observers = rig.Users().mUserLevel.CountObservers();
    const NUxCommand button = NUxGenerator::ConvertCommand(&g.go, kPrefix, nullptr);
    EXPECT_FALSE(button.disable.value);
    EXPECT_EQ(rig.Users().mUserLevel.CountObservers(), observers) << "it does not follow the level";
}

} // namespace
