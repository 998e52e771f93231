/*
 * Draws a job's two lenses through NSplitView and checks where they land, what the picture holds
 * and when it is drawn again. A test sets values on the rig's tray and settings, builds a view on
 * them, then calls RedrawFeatures or changes a tray parameter so that the view redraws by itself.
 * Results come from the view's getters, from the encoded text in EncodedImageData, or from the
 * full-size file that ReadImageFile loads. That file has one fixed name, so a redraw must come
 * before the read, or the picture of an earlier view would be examined.
 */
#include "hmi/N2DGraphics.h"
#include "hmi/NScalarColorDefines.h"
#include "hmi/NSplitView.h"
#include "tests/hmi/LensPictureTestSupport.h"

#include <gtest/gtest.h>

#include <lodepng.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <filesystem>

using LensPictureTest::HasColourNear;
using LensPictureTest::Png64Size;

namespace {

constexpr int R = N2DGraphics::RIGHT_EYE;
constexpr int L = N2DGraphics::LEFT_EYE;
constexpr double PI = 3.14159265358979323846;

class SplitViewTest : public testing::Test {
protected:
    // Pixels darker than 60 in every component, inside area.
    static int DarkPixelsIn(const cv::Mat& image, const cv::Rect& area)
    {
        // Cuts the area to the image first, because a cv::Mat region that reaches outside its
        // image throws.
        const cv::Mat part = image(area & cv::Rect(0, 0, image.cols, image.rows));
        cv::Mat dark;
        // Both bounds of inRange are inclusive, so 59 is the highest component that still counts;
        // one channel at 60 excludes the pixel.
        cv::inRange(part, cv::Scalar(0, 0, 0), cv::Scalar(59, 59, 59), dark);
        return cv::countNonZero(dark);
    }

    // The full-size picture as "Image.png" holds it.
    static cv::Mat ReadImageFile()
    {
        std::vector<unsigned char> rgb;
        unsigned width = 0;
        unsigned height = 0;
        if (lodepng::decode(rgb, width, height, NSplitView::IMAGE_FILE, LCT_RGB) != 0) {
            // A missing or unreadable file gives an empty Mat, whose 0 x 0 size fails the size
            // checks of the callers.
            return {};
        }
        // This Mat only borrows the bytes of rgb, which die with this function. The conversion
        // below writes into a Mat with its own memory, and that one can be returned.
        cv::Mat image(static_cast<int>(height), static_cast<int>(width), CV_8UC3, rgb.data());
        cv::Mat bgr;
        cv::cvtColor(image, bgr, cv::COLOR_RGB2BGR);
        return bgr;
    }

    LensPictureTest::PictureRig rig;
};

// Lens centres are given in pixels of the 2000 x 1000 canvas, not of the published picture, which
// is half as large each way. With no bridge set, each lens sits in the middle of its half: 2000 /
// 4 = 500 and 3 * 2000 / 4 = 1500.
TEST_F(SplitViewTest, WithoutABridgeTheLensesSitAtQuarters)
{
    NSplitView view(&rig.tray, &rig.settings);
    EXPECT_EQ(view.GetCanvasSize(), cv::Size(2000, 1000));
    EXPECT_DOUBLE_EQ(view.GetPixelScale(), 13.45);
    view.RedrawFeatures();
    EXPECT_EQ(view.GetLensCentre(R), cv::Point(500, 500));
    EXPECT_EQ(view.GetLensCentre(L), cv::Point(1500, 500));
    EXPECT_EQ(view.GetOutputImage().size(), cv::Size(1000, 500));
    EXPECT_EQ(Png64Size(view.EncodedImageData.GetValue()), cv::Size(1000, 500));
}

// 18 mm of bridge and two 50 mm lenses: each centre 34 mm from the middle; the
// patient sees the right lens on the right.
TEST_F(SplitViewTest, LensCentresFromTheBridgeAndTheBoxWidths)
{
    struct Case {
        bool patient;
        int rightX;
        int leftX;
    };
    JobTest::TraceCircle(rig.tray.RightLens.EdgeShape, 25.0);
    JobTest::TraceCircle(rig.tray.LeftLens.EdgeShape, 25.0);
    rig.tray.Frame.DBL.SetValue(18.0);
    // 34 mm * 13.45 pixels per mm = 457.3, so the centres lie at 1000 - 457 = 543 and 1000 + 457 =
    // 1457. The patient view swaps the two sides and keeps the distances.
    for (const Case& c : {Case{false, 543, 1457}, Case{true, 1457, 543}}) {
        SCOPED_TRACE(c.patient);
        rig.UsePatientView(c.patient);
        NSplitView view(&rig.tray, &rig.settings, "");
        view.RedrawFeatures();
        EXPECT_EQ(view.GetLensCentre(R), cv::Point(c.rightX, 500));
        EXPECT_EQ(view.GetLensCentre(L), cv::Point(c.leftX, 500));
    }
}

// The letters move with their lenses; an empty job draws only grid and letters.
TEST_F(SplitViewTest, EmptyJobGivesGridAndLettersBesideTheirLenses)
{
    for (bool patient : {false, true}) {
        SCOPED_TRACE(patient);
        rig.UsePatientView(patient);
        NSplitView view(&rig.tray, &rig.settings);
        view.RedrawFeatures();
        const cv::Mat full = ReadImageFile();
        // Stops the test here if the file was not read, since the pixel checks below need a
        // picture of this size.
        ASSERT_EQ(full.size(), cv::Size(2000, 1000));
        const double s = view.GetPixelScale();
        const int rX = patient ? 1500 : 500;
        const int lX = patient ? 500 : 1500;
        // Each window is 100 pixels square and placed relative to its lens. For the right lens at
        // x = 500 it starts at 500 - 2.75 * 13.45 = 463 and ends at the row 3 mm below the centre,
        // 540. More than 500 dark pixels of the 10000 are taken as a letter, so thin grid lines
        // alone should not pass.
        EXPECT_GT(DarkPixelsIn(full, cv::Rect(cvRound(rX - 2.75 * s), cvRound(500 + 3 * s) - 100, 100, 100)), 500);
        EXPECT_GT(DarkPixelsIn(full, cv::Rect(cvRound(lX - 2 * s), cvRound(500 + 2 * s) - 100, 100, 100)), 500);
        // Samples every seventh pixel each way, which keeps the scan of two million pixels short.
        for (int y = 0; y < full.rows; y += 7) {
            for (int x = 0; x < full.cols; x += 7) {
                ASSERT_FALSE(HasColourNear(full, {x, y}, NScalarColorDefines::Feature(), 12, 0));
                ASSERT_FALSE(HasColourNear(full, {x, y}, NScalarColorDefines::GetFrameColor(0), 12, 0));
            }
        }
    }
}

// Outline and holes are mirrored together about the lens centre in the patient view.
TEST_F(SplitViewTest, PatientViewMirrorsOutlineAndHolesAboutTheLens)
{
    // The radius runs from 25 mm at angle 0 to 15 mm at the opposite side, so the outline differs
    // from its mirror image and a missing flip shows.
    JobTest::Trace(rig.tray.RightLens.EdgeShape, [](double a) { return 20.0 + 5.0 * std::cos(a); });
    rig.tray.Frame.RightEye.mEdgeStyle.Type.GoToID(4);
    rig.AddHole(rig.tray.Frame.RightEye, 15.0, 5.5);
    for (bool patient : {false, true}) {
        SCOPED_TRACE(patient);
        rig.UsePatientView(patient);
        NSplitView view(&rig.tray, &rig.settings);
        view.RedrawFeatures();
        const cv::Mat full = ReadImageFile();
        const double s = view.GetPixelScale();
        const cv::Point centre = view.GetLensCentre(R);
        // Only x changes sign in the patient view. In pixel(), y is subtracted in both views
        // because image rows count downwards while the job's y counts upwards.
        const double side = patient ? -1.0 : 1.0;
        const auto pixel = [&](double x, double y) {
            return cv::Point(cvRound(centre.x + side * x * s), cvRound(centre.y - y * s));
        };
        // The outline point at 45 degrees: radius 20 + 5 * 0.707 = 23.54 mm, so x and y are both
        // 16.64 mm, about 224 pixels from the centre. At 135 degrees the radius is only 16.46 mm,
        // so an unmirrored outline misses this point.
        const double bulge = 20.0 + 5.0 * std::cos(PI / 4);
        EXPECT_TRUE(HasColourNear(full, pixel(bulge * std::cos(PI / 4), bulge * std::sin(PI / 4)),
                                  NScalarColorDefines::GetFrameColor(4)));
        EXPECT_TRUE(HasColourNear(full, pixel(15.0, 5.5), NScalarColorDefines::Feature(), 12, 0));
        // The opposite side must hold no hole, which rules out a hole drawn in both places or left
        // behind by the flip.
        EXPECT_FALSE(HasColourNear(full, pixel(-15.0, 5.5), NScalarColorDefines::Feature(), 12, 0));
    }
}

TEST_F(SplitViewTest, ChangesRedrawOnlyWhileTheJobDataIsReady)
{
    NSplitView view(&rig.tray, &rig.settings, "");
    rig.tray.JobDataReady.SetValue(false);
    rig.tray.Frame.DBL.SetValue(17.0);
    EXPECT_EQ(view.EncodedImageData.GetValue(), "");
    // An explicit redraw works even while the job data is not ready; only the redraws started by
    // parameter changes are held back.
    view.RedrawFeatures();
    const std::string direct = view.EncodedImageData.GetValue();
    EXPECT_EQ(Png64Size(direct), cv::Size(1000, 500));

    rig.tray.JobDataReady.SetValue(true);
    JobTest::TraceCircle(rig.tray.RightLens.EdgeShape, 25.0);
    // No RedrawFeatures follows: this change alone must renew both the picture and the centre,
    // 1000 - (9 + 25) * 13.45 = 543.
    rig.tray.Frame.DBL.SetValue(18.0);
    EXPECT_NE(view.EncodedImageData.GetValue(), direct);
    EXPECT_EQ(view.GetLensCentre(R).x, 543);
}

TEST_F(SplitViewTest, ImageFileIsRewrittenByEveryRedraw)
{
    NSplitView view(&rig.tray, &rig.settings);
    view.RedrawFeatures();
    ASSERT_TRUE(std::filesystem::exists(NSplitView::IMAGE_FILE));
    // With the old file gone, a size of 2000 x 1000 below can only come from the redraw that the
    // bridge change starts. The read follows at once, so the file must be complete when SetValue
    // returns.
    std::filesystem::remove(NSplitView::IMAGE_FILE);
    rig.tray.Frame.DBL.SetValue(12.0);
    EXPECT_EQ(ReadImageFile().size(), cv::Size(2000, 1000));
}

// The production page cuts a fixed area out of the picture; a small picture gives the
// part that exists instead of failing.
TEST_F(SplitViewTest, RegionsOfASmallPictureAreCutToWhatExists)
{
    // ImageWidth is the width for one lens, so the published picture is 2 * 100 = 200 wide and 120
    // high.
    rig.settings.ImageWidth.SetValue(100);
    rig.settings.ImageHeight.SetValue(120);
    NSplitView view(&rig.tray, &rig.settings, "");
    view.RedrawFeatures();
    ASSERT_EQ(view.GetOutputImage().size(), cv::Size(200, 120));
    // From x = 100 only 200 - 100 = 100 columns remain, and 120 of the 500 rows. A region starting
    // at x = 300 lies wholly outside and comes back empty.
    EXPECT_EQ(view.GetOutputRegion(cv::Rect(100, 0, 800, 500)).size(), cv::Size(100, 120));
    EXPECT_TRUE(view.GetOutputRegion(cv::Rect(300, 0, 800, 500)).empty());
}

// Both lenses as the split view drew them before it was made faster, pixel for pixel,
// and "Image.png" the full-size picture that reduces to the published one.
TEST_F(SplitViewTest, PicturesStayPixelForPixelAsTheyWere)
{
    struct Case {
        const char* name;
        double dbl;
        bool patient;
        bool job;
    };
    const Case cases[] = {
        {"split_empty", 0.0, false, false},
        {"split_bridge", 18.0, false, true},
        {"split_patient", 0.0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Hides the fixture's rig on purpose of a fresh start: shapes and holes added for one case
        // must not reach the next.
        LensPictureTest::PictureRig rig;
        if (c.job) {
            rig.tray.Frame.RightEye.mEdgeStyle.Type.GoToID(4);
            JobTest::Trace(rig.tray.RightLens.EdgeShape, [](double a) { return 20.0 + 5.0 * std::cos(a); });
            // This radius is 19 mm at 45 degrees and 25 mm at 135, so the left lens also differs
            // from its mirror image.
            JobTest::Trace(rig.tray.LeftLens.EdgeShape, [](double a) { return 22.0 - 3.0 * std::sin(2.0 * a); });
            rig.AddHole(rig.tray.Frame.RightEye, 15.0, 5.5);
            rig.AddHole(rig.tray.Frame.LeftEye, -14.0, -3.0, 3.0);
        }
        rig.UsePatientView(c.patient);
        rig.tray.Frame.DBL.SetValue(c.dbl);
        NSplitView view(&rig.tray, &rig.settings);
        view.RedrawFeatures();
        EXPECT_TRUE(LensPictureTest::MatchesGolden(view.EncodedImageData.GetValue(), c.name));

        cv::Mat reduced;
        // Halving with INTER_AREA makes each pixel the mean of a 2 x 2 block. The view must reduce
        // in the same way, or the comparison below finds differences.
        cv::resize(ReadImageFile(), reduced, cv::Size(1000, 500), 0, 0, cv::INTER_AREA);
        const cv::Mat output = view.GetOutputImage();
        ASSERT_EQ(reduced.size(), output.size());
        // NORM_INF is the largest difference in any channel of any pixel, so 0 means identical
        // pictures. cv::norm needs equal sizes, hence the assertion before it.
        EXPECT_EQ(cv::norm(reduced, output, cv::NORM_INF), 0.0);
    }
}

} // namespace
