#include "pages/PageBirdView.h"

#include "tests/pages/PageTestSupport.h"
#include "utils/NImagePNG.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

const std::string IMAGE = "amqp://page_bird_view_ImageString_ImageString";
const std::string STATE = "amqp://page_bird_view_CycleState_Value";

// A PNG of the given width and height, 1 pixel high.
std::vector<unsigned char> Png(unsigned char width)
{
    // Two 1-pixel-high PNGs of width 1 and 2 differ only in their IHDR and data.
    static const std::vector<unsigned char> one = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
        0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4,
        0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0,
        0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF, 0x89, 0x99, 0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45,
        0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    std::vector<unsigned char> bytes = one;
    // A trailing byte after IEND makes a second, distinct file that still decodes.
    for (unsigned char i = 1; i < width; ++i) {
        bytes.push_back(i);
    }
    return bytes;
}

void Write(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::filesystem::create_directories("calImages");
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string Text(std::vector<unsigned char> bytes)
{
    NUtils::NImagePNG png;
    png.Set(bytes);
    return "png64." + png.Base64Encode();
}

class BirdViewPageTest : public ::testing::Test {
protected:
    BirdViewPageTest()
    {
        rig.Build(nullptr);
        page = std::make_unique<PageBirdView>(rig.cycle.mStatus);
    }
    ~BirdViewPageTest() override
    {
        rig.EndInput();
        page.reset();
        std::filesystem::remove_all("calImages");
    }
    void Enter(const std::string& state) { rig.cycle.mStatus->CycleState.SetValue(state); }

    PageTest::PageRig rig;
    std::unique_ptr<PageBirdView> page;
};

TEST_F(BirdViewPageTest, BeforeAnyStateTheNameShowsAndNoPicture)
{
    const UxPageBirdView body = page->Record().pageBirdView;
    EXPECT_EQ(page->Record().id, "birdview");
    EXPECT_EQ(body.appName.value, "Zandor");
    EXPECT_EQ(body.appName.value_URI, "amqp://page_bird_view_AppName_Value");
    EXPECT_EQ(body.appStatus.value_URI, STATE);
    EXPECT_EQ(body.appImage.image_data.value_URI, IMAGE);
    EXPECT_FALSE(body.appImage.visible.value);
}

TEST_F(BirdViewPageTest, ThePictureFollowsTheCycle)
{
    Write(PageBirdView::IDLE_PICTURE, Png(1));
    Write(PageBirdView::FINISHED_PICTURE, Png(2));

    Enter("READY");
    EXPECT_TRUE(rig.hmi.WaitForSend({IMAGE, Text(Png(1))}));
    EXPECT_TRUE(rig.hmi.WaitForSend({STATE, "READY"}));

    rig.cycle.mTray.RightLens.Recut.SetValue(true);
    Enter("TRACE");
    EXPECT_TRUE(rig.hmi.WaitForSend({STATE, "TRACE"}));
    EXPECT_EQ(page->mImageString.GetValue(), Text(Png(1))) << "no picture for TRACE: the last one stays";

    Enter("READY");
    EXPECT_TRUE(rig.hmi.WaitForSend({IMAGE, Text(Png(2))}));
}

TEST_F(BirdViewPageTest, AMissingOrBrokenPictureLeavesTheLastOne)
{
    Write(PageBirdView::IDLE_PICTURE, Png(1));
    Enter("CALIBRATION_READY");
    EXPECT_EQ(page->mImageString.GetValue(), Text(Png(1)));

    std::filesystem::remove(PageBirdView::IDLE_PICTURE);
    Enter("DIAGNOSTICS_READY");
    EXPECT_EQ(page->mImageString.GetValue(), Text(Png(1)));

    Write(PageBirdView::IDLE_PICTURE, {'n', 'o', 't', ' ', 'p', 'n', 'g'});
    Enter("READY");
    EXPECT_EQ(page->mImageString.GetValue(), Text(Png(1)));
}

} // namespace
