/*
 * Checks that an angle's default passes between the XML texts, which are in degrees, and the
 * parameter, which works in radians, with one conversion each way. One test reads the default from
 * a defaults file, once with the parameter bound before Load and once after it. The other goes
 * from parameter to item text, through a save, and back into a second parameter.
 */
#include "params/NAngleParam.h"
#include "params/NDynamicSetupFile.h"
#include "params/NParamGroup.h"
#include "tests/params/SetupTestSupport.h"
#include "utils/NAngle.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using SetupTest::WriteAll;

// A dynamic file holds an angle in degrees, its default included; the parameter keeps
// its default in radians.
struct AngleGroup {
    AngleGroup()
    {
        // Starts at 10 degrees, a value neither XML text of the first test uses, so a text that
        // was not pushed shows up.
        angle.InitAngle(NAngle::FromDegrees(10), NAngle(0.0), NAngle(NAngle::TWO_PI), "angle");
        group.Add(&angle);
    }
    NUtils::NParamGroup group{"Phase"};
    NAngleParam angle;
};

TEST(DynamicSetupAngles, DefaultFromTheDefaultFileIsReadInDegrees)
{
    SetupTest::Scratch scratch;
    WriteAll("./defaults/a.xml", "<?xml version=\"1.0\"?>\n<root><Phase><angle>90.000000000000</angle></Phase></root>\n");
    WriteAll("./setup/a.xml", "<?xml version=\"1.0\"?>\n<root><Phase><angle>45.000000000000</angle></Phase></root>\n");
    AngleGroup bound;
    NDynamicSetupFile file("./setup/a.xml", "./defaults/a.xml");
    file.Add(&bound.group);
    file.Load();
    EXPECT_NEAR(bound.angle.GetDegrees(), 45.0, 1e-9);
    EXPECT_NEAR(bound.angle.GetDefaultValue(), M_PI / 2, 1e-12);

    // Bound after loading: the item's texts are pushed into the parameter.
    AngleGroup late;
    NDynamicSetupFile again("./setup/a.xml", "./defaults/a.xml");
    again.Load();
    again.GetGroup("Phase", 0, false)->mParamGroup = &late.group;
    again.UpdateParamGroupStructure(false);
    EXPECT_NEAR(late.angle.GetDefaultValue(), M_PI / 2, 1e-12);
    late.angle.ResetToDefault();
    EXPECT_NEAR(late.angle.GetDegrees(), 90.0, 1e-9);
}

TEST(DynamicSetupAngles, ItemMadeFromTheParameterKeepsItsDefaultInDegrees)
{
    SetupTest::Scratch scratch;
    AngleGroup bound;
    NDynamicSetupFile file("./setup/b.xml", "");
    file.Add(&bound.group);
    EXPECT_EQ(file.GetGroup("Phase", 0, false)->GetData("angle")->GetDefault(), "10.000000000000");
    bound.angle.SetDegrees(30);
    // Puts the item's text back from 30 to 10 degrees; a save that still wrote 30 would show in
    // the reread parameter.
    file.ResetToDefaultData();
    file.Save(false);
    AngleGroup reread;
    NDynamicSetupFile second("./setup/b.xml", "");
    second.Add(&reread.group);
    second.Load();
    EXPECT_NEAR(reread.angle.GetDegrees(), 10.0, 1e-9);
}

} // namespace
