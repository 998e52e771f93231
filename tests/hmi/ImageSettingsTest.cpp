/*
 * Checks how the image settings are loaded from setup/Config.xml, copied and read back through
 * their getters. Each test writes the file it needs, or none, and then lets a new NConfig register
 * and load, so the file must be complete before RegisterAndLoad is called. Elements that are
 * missing or out of range are expected to give the built-in defaults. The last test leaves the
 * file aside and follows the view type list that the settings are given.
 */
#include "hmi/NConfig.h"
#include "params/NListParam.h"
#include "params/NSetupSystem.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

void WriteConfig(const std::string& elements)
{
    std::filesystem::create_directories("setup");
    // The stream is a temporary, closed at the end of this statement, so a load that follows sees
    // the whole file. Opening it also drops the former content, which keeps the cases of a loop
    // apart. The three leading bytes are the UTF-8 byte order mark, which the loader has to
    // accept.
    std::ofstream("setup/Config.xml") << "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<root>\n" << elements << "</root>\n";
}

std::string Element(const std::string& name, const std::string& value)
{
    return "<" + name + " valid=\"yes\" empty=\"no\">" + value + "</" + name + ">\n";
}

class ImageSettingsTest : public testing::Test {
protected:
    ImageSettingsTest() { NSetupSystem::GetSetup()->mBaseFolder = "./setup/"; }

    ZandorTest::ScratchDir scratch;
};

TEST_F(ImageSettingsTest, DefaultsWithoutAFile)
{
    NConfig settings;
    settings.RegisterAndLoad();
    EXPECT_EQ(settings.TransparencyEnabled.GetName(), "TransparencyEnabled");
    EXPECT_FALSE(settings.TransparencyEnabled.GetValue());
    EXPECT_EQ(settings.ImageWidth.GetValue(), 500);
    EXPECT_EQ(settings.ImageHeight.GetValue(), 500);
    EXPECT_DOUBLE_EQ(settings.XRatio.GetValue(), 6.725);
    EXPECT_DOUBLE_EQ(settings.YRatio.GetValue(), 6.725);
    EXPECT_EQ(settings.MachineType.GetValue(), 3);
    EXPECT_EQ(settings.DrawingScale.GetValue(), 4);
    EXPECT_EQ(settings.BlockGeoemtric.GetName(), "BlockGeoemtric");
    EXPECT_FALSE(settings.BlockGeoemtric.GetValue());
    EXPECT_EQ(settings.GetImageColumns(), 500);
    EXPECT_EQ(settings.GetImageRows(), 500);
    // No view type list was set here, which counts as not being the patient view.
    EXPECT_FALSE(settings.IsPatientView());
}

TEST_F(ImageSettingsTest, StoredValuesAreLoadedAndCopied)
{
    WriteConfig(Element("TransparencyEnabled", "true") + Element("ImageWidth", "600") + Element("ImageHeight", "400") +
                Element("XRatio", "5.000000") + Element("MachineType", "2") + Element("DrawingScale", "2") +
                Element("BlockGeoemtric", "true"));
    NConfig loaded;
    loaded.RegisterAndLoad();
    NConfig copy;
    copy.CopyValuesFrom(loaded);
    for (const NConfig* settings : {&loaded, &copy}) {
        EXPECT_TRUE(settings->IsTransparent());
        EXPECT_EQ(settings->GetImageColumns(), 600);
        EXPECT_EQ(settings->GetImageRows(), 400);
        EXPECT_DOUBLE_EQ(settings->GetXRatio(), 5.0);
        // YRatio is not in the file, so it keeps its default of 6.725 beside the loaded XRatio of
        // 5.0, in the copy as well.
        EXPECT_DOUBLE_EQ(settings->GetYRatio(), 6.725);
        EXPECT_EQ(settings->GetMachineType(), 2);
        EXPECT_EQ(settings->GetDrawingScale(), 2);
        EXPECT_TRUE(settings->IsBlockGeometric());
    }
}

// A stored size or ratio the pictures cannot be drawn with gives the default, never a
// canvas of nothing or of gigabytes, nor a grid with no spacing.
TEST_F(ImageSettingsTest, AbsurdStoredValuesGiveTheDefaults)
{
    struct Case {
        const char* name;
        const char* value;
    };
    // Each case stores a single element, so every getter below must give its default: the bad one
    // because it was turned down, the others because they are missing. The sizes cover zero, a
    // negative number, the largest 32-bit integer and text that is no number.
    for (const Case& c : {Case{"ImageWidth", "0"}, Case{"ImageWidth", "2147483647"}, Case{"ImageHeight", "-5"},
                          Case{"ImageHeight", "100000"}, Case{"XRatio", "0.000000"}, Case{"YRatio", "1e30"},
                          Case{"DrawingScale", "0"}, Case{"DrawingScale", "9"}, Case{"ImageWidth", "many"}}) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        WriteConfig(Element(c.name, c.value));
        NConfig settings;
        settings.RegisterAndLoad();
        EXPECT_EQ(settings.GetImageColumns(), 500);
        EXPECT_EQ(settings.GetImageRows(), 500);
        EXPECT_DOUBLE_EQ(settings.GetXRatio(), 6.725);
        EXPECT_DOUBLE_EQ(settings.GetYRatio(), 6.725);
        EXPECT_EQ(settings.GetDrawingScale(), 4);
    }
}

TEST_F(ImageSettingsTest, PatientViewOnlyWithTheViewTypeOnPatient)
{
    NConfig settings;
    NListParam viewType;
    settings.SetViewType(&viewType);
    EXPECT_FALSE(settings.IsPatientView()) << "a list without items";
    viewType.AddItem("Doctor", "", NConfig::VIEW_DOCTOR);
    viewType.AddItem("Patient", "", NConfig::VIEW_PATIENT);
    // The settings are not told of the new items or the selection; they must look at the list each
    // time they are asked.
    viewType.GoToID(NConfig::VIEW_DOCTOR);
    EXPECT_FALSE(settings.IsPatientView());
    viewType.GoToID(NConfig::VIEW_PATIENT);
    EXPECT_TRUE(settings.IsPatientView());
    settings.SetViewType(nullptr);
    EXPECT_FALSE(settings.IsPatientView());
}

} // namespace
