#include "pages/PageBirdView.h"

#include "tests/pages/PageTestSupport.h"
#include "hmi/NPngText.h"

#include <lodepng.h>

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

const std::string IMAGE = "amqp://page_bird_view_ImageString_ImageString";
const std::string STATE = "amqp://page_bird_view_CycleState_Value";

// A small picture of one colour (BGR), different for each shade.
cv::Mat Picture(unsigned char shade)
{
    return cv::Mat(3, 4, CV_8UC3, cv::Scalar(shade, 255 - shade, 40));
}

// The picture's file in the given PNG colour type and depth (lodepng's raw input is RGB
// or RGBA 8-bit, converted to the file's type).
std::vector<unsigned char> File(const cv::Mat& bgr, LodePNGColorType type = LCT_RGB, unsigned depth = 8)
{
    cv::Mat rgba;
    cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
    lodepng::State state;
    state.info_raw.colortype = LCT_RGBA;
    state.info_raw.bitdepth = 8;
    state.info_png.color.colortype = type;
    state.info_png.color.bitdepth = depth;
    state.encoder.auto_convert = 0;
    if (type == LCT_PALETTE) {
        // The pictures are of one colour: the palette holds it alone.
        const unsigned char* pixel = rgba.ptr<unsigned char>(0);
        lodepng_palette_add(&state.info_png.color, pixel[0], pixel[1], pixel[2], pixel[3]);
    }
    std::vector<unsigned char> png;
    EXPECT_EQ(lodepng::encode(png, rgba.data, rgba.cols, rgba.rows, state), 0u);
    return png;
}

void Write(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::filesystem::create_directories("calImages");
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// What the page sends for a picture: its plain 8-bit colour PNG.
std::string Text(const cv::Mat& bgr)
{
    return NPngText::Encode(bgr);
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
    Write(PageBirdView::IDLE_PICTURE, File(Picture(10)));
    Write(PageBirdView::FINISHED_PICTURE, File(Picture(200)));

    Enter("READY");
    EXPECT_TRUE(rig.hmi.WaitForSend({IMAGE, Text(Picture(10))}));
    EXPECT_TRUE(rig.hmi.WaitForSend({STATE, "READY"}));

    rig.cycle.mTray.RightLens.Recut.SetValue(true);
    Enter("TRACE");
    EXPECT_TRUE(rig.hmi.WaitForSend({STATE, "TRACE"}));
    EXPECT_EQ(page->mImageString.GetValue(), Text(Picture(10))) << "no picture for TRACE: the last one stays";

    Enter("READY");
    EXPECT_TRUE(rig.hmi.WaitForSend({IMAGE, Text(Picture(200))}));
}

TEST_F(BirdViewPageTest, AMissingOrBrokenPictureLeavesTheLastOne)
{
    Write(PageBirdView::IDLE_PICTURE, File(Picture(10)));
    Enter("CALIBRATION_READY");
    EXPECT_EQ(page->mImageString.GetValue(), Text(Picture(10)));

    std::filesystem::remove(PageBirdView::IDLE_PICTURE);
    Enter("DIAGNOSTICS_READY");
    EXPECT_EQ(page->mImageString.GetValue(), Text(Picture(10)));

    Write(PageBirdView::IDLE_PICTURE, {'n', 'o', 't', ' ', 'p', 'n', 'g'});
    Enter("READY");
    EXPECT_EQ(page->mImageString.GetValue(), Text(Picture(10)));

    // A FIFO at the picture's name is no picture either, and never holds the page.
    std::filesystem::remove(PageBirdView::IDLE_PICTURE);
    ASSERT_EQ(::mkfifo(PageBirdView::IDLE_PICTURE, 0600), 0);
    Enter("CALIBRATION_READY");
    EXPECT_EQ(page->mImageString.GetValue(), Text(Picture(10)));
}

// The file is decoded and encoded again: the UX server gets the same 8-bit colour PNG
// whatever colour type and depth the file on disk has.
TEST_F(BirdViewPageTest, APictureOfAnyPngColourTypeIsSentAsAColourPng)
{
    const cv::Mat grey(2, 3, CV_8UC3, cv::Scalar(90, 90, 90));
    const struct {
        cv::Mat picture;
        LodePNGColorType type;
        unsigned depth;
    } cases[] = {
        {Picture(10), LCT_RGB, 8}, {Picture(10), LCT_RGBA, 8}, {Picture(200), LCT_RGB, 16},
        {grey, LCT_GREY, 8},       {grey, LCT_GREY_ALPHA, 8},  {Picture(30), LCT_PALETTE, 8},
    };
    for (const auto& c : cases) {
        Write(PageBirdView::IDLE_PICTURE, File(c.picture, c.type, c.depth));
        Enter("TRACE");
        Enter("DIAGNOSTICS_READY");
        EXPECT_EQ(page->mImageString.GetValue(), Text(c.picture)) << "colour type " << c.type << ", depth " << c.depth;
    }
}

} // namespace
