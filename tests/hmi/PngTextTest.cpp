/*
 * Tests the turning of pictures into PNG, as text with a "png64." mark and as a file. Pictures are
 * encoded, then decoded again with lodepng to compare size and colours. Encode() reports a picture
 * it cannot handle by an exception, WriteFile() by returning false. The last test puts a link and
 * a FIFO in the place of the output file before it writes a plain one.
 */
#include "hmi/NPngText.h"
#include "tests/hmi/LensPictureTestSupport.h"
#include "tests/support/FileText.h"
#include "tests/support/ScratchDir.h"
#include "utils/NWException.h"

#include <gtest/gtest.h>

#include <lodepng.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The colours come back in the PNG's own order (red first), alpha included.
TEST(PngTextTest, PicturesRoundTripThroughTheText)
{
    struct Case {
        int type;
        cv::Scalar bgra;
        LodePNGColorType colourType;
        std::vector<unsigned char> rgba;
    };
    // OpenCV keeps blue first, so the pixel 10, 20, 30 must come back as 30, 20, 10. The fourth
    // number of the three-channel case is not used by the picture.
    for (const Case& c : {Case{CV_8UC3, {10, 20, 30, 0}, LCT_RGB, {30, 20, 10}},
                          Case{CV_8UC4, {10, 20, 30, 40}, LCT_RGBA, {30, 20, 10, 40}}}) {
        SCOPED_TRACE(c.type);
        // 7 rows by 5 columns, that is width 5 and height 7; unequal sides reveal a swap of the
        // two.
        const cv::Mat picture(7, 5, c.type, c.bgra);
        const std::string text = NPngText::Encode(picture);
        // rfind() with position 0 can only match at the start, so this tests the prefix, whose six
        // characters are cut off in the next step.
        ASSERT_EQ(text.rfind("png64.", 0), 0u);
        const std::vector<unsigned char> png = LensPictureTest::DecodeBase64(text.substr(6));
        EXPECT_EQ(png, NPngText::EncodePng(picture));
        std::vector<unsigned char> pixels;
        unsigned width = 0;
        unsigned height = 0;
        ASSERT_EQ(lodepng::decode(pixels, width, height, png, c.colourType), 0u);
        EXPECT_EQ(width, 5u);
        EXPECT_EQ(height, 7u);
        EXPECT_EQ(std::vector<unsigned char>(pixels.begin(), pixels.begin() + c.rgba.size()), c.rgba);
    }
}

TEST(PngTextTest, PicturesWithoutAPngFormAreRefused)
{
    // An empty picture, a single channel, 16-bit channels and float channels: only 8-bit pictures
    // with three or four channels are encoded above.
    for (const cv::Mat& picture : {cv::Mat(), cv::Mat(4, 4, CV_8UC1, cv::Scalar(0)), cv::Mat(4, 4, CV_16UC3, cv::Scalar(0)),
                                   cv::Mat(4, 4, CV_32FC4, cv::Scalar(0))}) {
        try {
            NPngText::Encode(picture);
            // Reached only if Encode() did not throw.
            ADD_FAILURE() << "encoded";
        } catch (const NUtils::NWException& error) {
            EXPECT_NE(error.ToString().find("could not be encoded"), std::string::npos) << error.ToString();
        }
    }
    EXPECT_FALSE(NPngText::WriteFile(cv::Mat(), "Image.png"));
}

// "Image.png" lies at the top of the working folder: a link planted there is never
// written through (the file it names stays as it was), nor does a FIFO hold the redraw.
TEST(PngTextTest, ThePictureFileIsNeverWrittenThroughALinkNorWaitsOnAFifo)
{
    const ZandorTest::ScratchDir scratch;
    const cv::Mat picture(4, 4, CV_8UC3, cv::Scalar(10, 20, 30));
    std::ofstream("victim") << "kept";
    std::filesystem::create_symlink(std::filesystem::absolute("victim"), "Image.png");
    // Nobody reads from this FIFO, so an ordinary open for writing would block until a reader
    // came.
    ASSERT_EQ(::mkfifo("fifo.png", 0600), 0);
    EXPECT_FALSE(NPngText::WriteFile(picture, "Image.png"));
    EXPECT_FALSE(NPngText::WriteFile(picture, "fifo.png"));
    EXPECT_EQ(ZandorTest::ReadFile("victim"), "kept");
    // The refused write must not have replaced the link by a file either.
    EXPECT_TRUE(std::filesystem::is_symlink("Image.png"));

    std::filesystem::remove("Image.png");
    // Same picture and same name as the refused call: only the link made the difference.
    ASSERT_TRUE(NPngText::WriteFile(picture, "Image.png"));
    std::vector<unsigned char> pixels;
    unsigned width = 0;
    unsigned height = 0;
    EXPECT_EQ(lodepng::decode(pixels, width, height, "Image.png"), 0u);
    EXPECT_EQ(width, 4u);
}

} // namespace
