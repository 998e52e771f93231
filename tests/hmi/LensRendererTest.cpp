#include "dcs/NDcsPacket.h"
#include "hmi/N2DGraphics.h"
#include "hmi/NPictureCanvas.h"
#include "hmi/NSplitView.h"
#include "hmi/NScalarColorDefines.h"
#include "tests/dcs/DcsTestSupport.h"
#include "tests/hmi/HmiTestSupport.h"
#include "tests/hmi/LensPictureTestSupport.h"
#include "utils/NManualTickClock.h"
#include "utils/NTickClock.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <atomic>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using LensPictureTest::HasColourNear;
using LensPictureTest::Png64Size;

namespace {

constexpr double PI = 3.14159265358979323846;
const cv::Scalar WHITE(255, 255, 255);

// Counts the pictures a renderer publishes and can fail in the middle of one.
class Publications : public NObserver {
public:
    explicit Publications(N2DGraphics& renderer) : mRenderer(renderer) { mRenderer.EncodedImageData.AddObserver(this); }
    ~Publications() override
    {
        if (mAttached) {
            mRenderer.EncodedImageData.RemoveObserver(this);
        }
    }
    // The renderer goes first: its thread stops before this observer does.
    void RendererGone() { mAttached = false; }
    void UpdateObserver(NObservable*, void*) override
    {
        if (mThrowNext.exchange(false)) {
            throw std::runtime_error("widget failed");
        }
        if (mRequestNext.exchange(false)) {
            mRenderer.RequestRedraw();
        }
        mCount.fetch_add(1);
    }
    N2DGraphics& mRenderer;
    std::atomic<int> mCount{0};
    std::atomic<bool> mThrowNext{false};
    std::atomic<bool> mRequestNext{false};
    bool mAttached = true;
};

class LensRendererTest : public testing::Test {
protected:
    // Drawn at the published size, so that the output image is the canvas itself.
    LensRendererTest() { rig.settings.DrawingScale.SetValue(1); }

    std::unique_ptr<N2DGraphics> Renderer(int eye = N2DGraphics::RIGHT_EYE)
    {
        return std::make_unique<N2DGraphics>(&rig.tray, eye, &rig.settings);
    }

    cv::Mat Draw(N2DGraphics& renderer)
    {
        renderer.RequestRedraw();
        renderer.HandleRedraw();
        return renderer.GetOutputImage();
    }

    // The published pixel of a point r mm, a rad from the centre.
    static cv::Point At(const N2DGraphics& renderer, const cv::Mat& image, double r, double a)
    {
        const double s = renderer.GetPixelScale();
        return {cvRound(image.cols / 2 + s * r * std::cos(a)), cvRound(image.rows / 2 - s * r * std::sin(a))};
    }

    LensPictureTest::PictureRig rig;
};

TEST_F(LensRendererTest, DefaultSettingsPublishA500By500Png)
{
    rig.settings.DrawingScale.SetValue(4);
    auto renderer = Renderer();
    EXPECT_EQ(renderer->GetName(), "2DGraphics_82");
    EXPECT_DOUBLE_EQ(renderer->GetPixelScale(), 26.9);
    const cv::Mat image = Draw(*renderer);
    EXPECT_EQ(image.size(), cv::Size(500, 500));
    EXPECT_EQ(image.channels(), 3);
    const std::string text = renderer->EncodedImageData.GetValue();
    EXPECT_EQ(text.rfind("png64.", 0), 0u);
    EXPECT_EQ(Png64Size(text), cv::Size(500, 500));
}

// "ImageWidth" counts columns, as in the split view; a transparent picture has four
// channels.
TEST_F(LensRendererTest, WidthIsColumnsAndHeightRows)
{
    rig.settings.ImageWidth.SetValue(600);
    rig.settings.ImageHeight.SetValue(400);
    rig.settings.TransparencyEnabled.SetValue(true);
    auto renderer = Renderer(N2DGraphics::LEFT_EYE);
    const cv::Mat image = Draw(*renderer);
    EXPECT_EQ(image.cols, 600);
    EXPECT_EQ(image.rows, 400);
    EXPECT_EQ(image.channels(), 4);
    EXPECT_EQ(Png64Size(renderer->EncodedImageData.GetValue()), cv::Size(600, 400));
}

TEST_F(LensRendererTest, AbsurdSizesDrawAtTheDefaultSize)
{
    rig.settings.ImageWidth.SetValue(0);
    rig.settings.ImageHeight.SetValue(2147483647);
    rig.settings.XRatio.SetValue(0.0);
    auto renderer = Renderer();
    EXPECT_EQ(Draw(*renderer).size(), cv::Size(500, 500));
}

// One line per millimetre from the centre out; between lines the canvas is white.
TEST_F(LensRendererTest, GridLinesEveryMillimetre)
{
    rig.settings.DrawingScale.SetValue(4);
    auto renderer = Renderer();
    cv::Mat image(1200, 1200, CV_8UC3, WHITE);
    renderer->DrawGridLines(image);
    const double s = renderer->GetPixelScale();
    const cv::Scalar grid = NScalarColorDefines::Grid();
    const int between = cvRound(600 + 0.5 * s);
    for (int k : {0, 1, 5, 10, -1, -10, 20}) {
        SCOPED_TRACE(k);
        const int x = cvRound(600 + k * s);
        EXPECT_TRUE(HasColourNear(image, {x, between}, grid, 12, 0));
        EXPECT_TRUE(HasColourNear(image, {between, x}, grid, 12, 0));
        EXPECT_TRUE(HasColourNear(image, {cvRound(600 + (k + 0.5) * s), between}, WHITE, 12, 0));
    }
    // 3 pixels at the centre, 2 at the tenth line, 1 between.
    const auto width = [&](int x0) {
        int count = 0;
        for (int x = x0 - 4; x <= x0 + 4; ++x) {
            count += HasColourNear(image, {x, between}, grid, 60, 0);
        }
        return count;
    };
    EXPECT_GT(width(600), width(cvRound(600 + 10 * s)));
    EXPECT_GT(width(cvRound(600 + 10 * s)), width(cvRound(600 + 3 * s)));
}

TEST_F(LensRendererTest, OutlineColourFollowsTheFrameType)
{
    struct Case {
        int frameType;
        cv::Scalar colour;
    };
    JobTest::TraceCircle(rig.tray.RightLens.EdgeShape, 12.5 * std::sqrt(2.0));
    for (const Case& c : {Case{1, {0, 102, 0}}, Case{2, {0, 102, 0}}, Case{4, {76, 0, 153}}, Case{3, {255, 0, 0}},
                          Case{0, {255, 0, 0}}, Case{5, {255, 0, 0}}}) {
        SCOPED_TRACE(c.frameType);
        EXPECT_EQ(NScalarColorDefines::GetFrameColor(c.frameType), c.colour);
        rig.tray.Frame.RightEye.mEdgeStyle.Type.GoToID(c.frameType);
        auto renderer = Renderer();
        const cv::Mat image = Draw(*renderer);
        EXPECT_TRUE(HasColourNear(image, At(*renderer, image, 12.5 * std::sqrt(2.0), PI / 4), c.colour));
        EXPECT_EQ(rig.tray.RightLens.ABCSize.GetValue(), "A: 35.4 B: 35.4 C: 111.1");
    }
}

// The letter's text origin lies left of and below the centre, by 1.5 mm for "R" and
// 1 mm for "L"; the blocking machine draws no letter.
TEST_F(LensRendererTest, EyeLetterPosition)
{
    struct Case {
        int eye;
        int machineType;
        double offsetMm;
    };
    for (const Case& c : {Case{N2DGraphics::RIGHT_EYE, 3, 1.5}, Case{N2DGraphics::LEFT_EYE, 3, 1.0},
                          Case{N2DGraphics::RIGHT_EYE, 2, 0.0}}) {
        SCOPED_TRACE(c.eye);
        rig.settings.MachineType.SetValue(c.machineType);
        auto renderer = Renderer(c.eye);
        const cv::Mat image = Draw(*renderer);
        const cv::Rect letter = LensPictureTest::DarkBox(image);
        if (c.machineType == 2) {
            EXPECT_TRUE(letter.empty());
            continue;
        }
        const double d = c.offsetMm * renderer->GetPixelScale();
        cv::Mat alone(500, 500, CV_8UC3, WHITE);
        cv::putText(alone, c.eye == N2DGraphics::LEFT_EYE ? "L" : "R",
                    cv::Point(static_cast<int>(250 - d), static_cast<int>(250 + d)), cv::FONT_HERSHEY_SIMPLEX, 5.0,
                    cv::Scalar(0, 0, 0), 3, cv::LINE_8);
        EXPECT_EQ(letter, LensPictureTest::DarkBox(alone));
        EXPECT_GT(letter.height, 60);
    }
}

TEST_F(LensRendererTest, BlankCircleOnlyOnTheBlankMachine)
{
    rig.tray.RightLens.Diameter.SetValue(40.0);
    for (int machineType : {1, 3}) {
        SCOPED_TRACE(machineType);
        rig.settings.MachineType.SetValue(machineType);
        auto renderer = Renderer();
        const cv::Mat image = Draw(*renderer);
        EXPECT_EQ(HasColourNear(image, At(*renderer, image, 20.0, PI / 4 + 0.02), NScalarColorDefines::Blank()),
                  machineType == 1);
    }
}

// The lens type picks the blocking pattern: the overlay is the same picture as the
// pattern and the centring mark drawn by hand.
TEST_F(LensRendererTest, BlockingPatternByLensType)
{
    using Draw = void (N2DGraphics::*)(cv::Mat&, cv::Point_<float>);
    struct Case {
        int lensType;
        bool geometric;
        Draw pattern;
        bool markAtOffset;
    };
    const Draw A = &N2DGraphics::DrawBlockPatternA;
    const Draw B = &N2DGraphics::DrawBlockPatternB;
    const Draw C = &N2DGraphics::DrawBlockPatternC;
    rig.settings.MachineType.SetValue(2);
    rig.tray.RightLens.BlankToBlockX.SetValue(3.0);
    rig.tray.RightLens.BlankToBlockY.SetValue(-2.0);
    for (const Case& c : {Case{0x2000 | 4, false, A, false}, Case{0x8000 | 2, false, C, false}, Case{2, false, B, false},
                          Case{3, false, B, false}, Case{5, false, B, false}, Case{1, false, A, false},
                          Case{6, false, A, false}, Case{6, true, A, false}, Case{1, true, A, true},
                          Case{2, true, B, true}, Case{0x8000 | 1, true, C, true}}) {
        SCOPED_TRACE(c.lensType);
        rig.tray.RightLens.Type.SetValue(c.lensType);
        rig.settings.BlockGeoemtric.SetValue(c.geometric);
        auto renderer = Renderer();
        cv::Mat drawn(200, 200, CV_8UC3, WHITE);
        renderer->DrawBlockingFeatures(drawn);
        cv::Mat expected(200, 200, CV_8UC3, WHITE);
        const cv::Point_<float> centre(100, 100);
        const float s = static_cast<float>(renderer->GetPixelScale());
        ((*renderer).*c.pattern)(expected, centre);
        renderer->DrawCircleAndCross(expected, c.markAtOffset ? cv::Point_<float>(100 - 3 * s, 100 + 2 * s) : centre);
        EXPECT_EQ(cv::norm(drawn, expected, cv::NORM_INF), 0.0);
    }
}

TEST_F(LensRendererTest, PatternDMarksTheCornersAndTheHeight)
{
    rig.settings.MachineType.SetValue(2);
    rig.tray.RightLens.BlankToBlockY.SetValue(4.0);
    for (int lensType : {4, 7, 1 | 0x800000}) {
        SCOPED_TRACE(lensType);
        rig.tray.RightLens.Type.SetValue(lensType);
        auto renderer = Renderer();
        const float s = static_cast<float>(renderer->GetPixelScale());
        cv::Mat drawn(300, 300, CV_8UC3, WHITE);
        renderer->DrawBlockingFeatures(drawn);
        cv::Mat expected(300, 300, CV_8UC3, WHITE);
        renderer->DrawCircleAndCross(expected, {150, 150});
        renderer->DrawBlockPatternD(expected, {150, 150 - 4 * s});
        renderer->DrawBlockPatternD(expected, {150 - 17 * s, 150});
        renderer->DrawBlockPatternD(expected, {150 + 17 * s, 150});
        EXPECT_EQ(cv::norm(drawn, expected, cv::NORM_INF), 0.0);
    }
}

// Without a segment width the bifocal bars reach 12.5 mm to each side; with one, half
// of it.
TEST_F(LensRendererTest, BifocalBarsFollowTheSegmentWidth)
{
    struct Case {
        double segWidth;
        double halfMm;
    };
    for (const Case& c : {Case{0.0, 12.5}, Case{20.0, 10.0}}) {
        SCOPED_TRACE(c.segWidth);
        rig.tray.RightLens.SEGWIDTH.SetValue(c.segWidth);
        auto renderer = Renderer();
        const double s = renderer->GetPixelScale();
        cv::Mat image(300, 300, CV_8UC3, WHITE);
        renderer->DrawBlockPatternB(image, {150, 150});
        const int y = cvRound(150 - 0.5 * s);
        EXPECT_TRUE(HasColourNear(image, {cvRound(150 + (c.halfMm - 0.5) * s), y}, NScalarColorDefines::Feature()));
        EXPECT_TRUE(HasColourNear(image, {cvRound(150 - (c.halfMm - 0.5) * s), y}, NScalarColorDefines::Feature()));
        EXPECT_FALSE(HasColourNear(image, {cvRound(150 + (c.halfMm + 0.5) * s), y}, NScalarColorDefines::Feature()));
    }
}

// The patient sees the lens from the other side: outline, holes and blank move
// together; the doctor's view keeps the hole inside the outline's bulge as well.
TEST_F(LensRendererTest, PatientViewMirrorsOutlineHolesAndBlankAlike)
{
    rig.settings.MachineType.SetValue(1);
    rig.tray.RightLens.Diameter.SetValue(30.0);
    rig.tray.RightLens.BlankToBlockX.SetValue(4.0);
    JobTest::Trace(rig.tray.RightLens.EdgeShape, [](double a) { return 20.0 + 5.0 * std::cos(a); });
    rig.tray.Frame.RightEye.mEdgeStyle.Type.GoToID(1);
    rig.AddHole(rig.tray.Frame.RightEye, 15.0, 5.5);
    rig.tray.Frame.RightEye.Drill.SelectedIndex.SetValue(-1);
    for (bool patient : {false, true}) {
        SCOPED_TRACE(patient);
        rig.UsePatientView(patient);
        auto renderer = Renderer();
        const cv::Mat image = Draw(*renderer);
        const double side = patient ? -1.0 : 1.0;
        const double s = renderer->GetPixelScale();
        const auto pixel = [&](double x, double y) { return cv::Point(cvRound(250 + side * x * s), cvRound(250 - y * s)); };
        const double bulge = 20.0 + 5.0 * std::cos(PI / 4);
        EXPECT_TRUE(HasColourNear(image, pixel(bulge * std::cos(PI / 4), bulge * std::sin(PI / 4)),
                                  NScalarColorDefines::GetFrameColor(1)));
        EXPECT_TRUE(HasColourNear(image, pixel(15.0, 5.5), NScalarColorDefines::Feature(), 12, 0));
        EXPECT_FALSE(HasColourNear(image, pixel(-15.0, 5.5), NScalarColorDefines::Feature(), 12, 0));
        // The blank's centre lies 4 mm towards the nose, its rim 15 mm about it.
        EXPECT_TRUE(HasColourNear(image, pixel(-4.0 + 15.0 * std::cos(2.3), 15.0 * std::sin(2.3)),
                                  NScalarColorDefines::Blank()));
    }
}

TEST_F(LensRendererTest, SelectedFeatureIsHighlightedInItsOwnEye)
{
    rig.AddHole(rig.tray.Frame.LeftEye, 10.0, 5.5);
    rig.AddHole(rig.tray.Frame.LeftEye, -10.0, 5.5);
    rig.tray.Frame.LeftEye.Drill.SelectedIndex.SetValue(1);
    auto renderer = Renderer(N2DGraphics::LEFT_EYE);
    const cv::Mat image = Draw(*renderer);
    EXPECT_TRUE(HasColourNear(image, At(*renderer, image, std::hypot(10.0, 5.5), std::atan2(5.5, 10.0)),
                              NScalarColorDefines::Feature(), 0, 0));
    EXPECT_TRUE(HasColourNear(image, At(*renderer, image, std::hypot(10.0, 5.5), std::atan2(5.5, -10.0)),
                              NScalarColorDefines::SelectedFeature(), 0, 0));
}

TEST_F(LensRendererTest, CompleteOutlinesWhateverTheirPointCount)
{
    const auto angles = [](int count, int of) {
        std::vector<double> list;
        for (int i = 0; i < count; ++i) {
            list.push_back(i * 2 * PI / of);
        }
        return list;
    };
    struct Case {
        int count;
        int of;
        bool complete;
    };
    for (const Case& c : {Case{400, 400, true}, Case{399, 399, true}, Case{24, 24, true}, Case{375, 400, false},
                          Case{100, 400, false}, Case{2, 2, false}, Case{0, 1, false}}) {
        SCOPED_TRACE(std::to_string(c.count) + " of " + std::to_string(c.of));
        EXPECT_EQ(N2DGraphics::IsCompleteOutline(angles(c.count, c.of)), c.complete);
    }
    std::vector<double> clockwise = angles(30, 30);
    for (double& a : clockwise) {
        a = -a + 1.0;
    }
    EXPECT_TRUE(N2DGraphics::IsCompleteOutline(clockwise));
}

// A complete outline with few points is drawn closed; a trace in progress stays open.
TEST_F(LensRendererTest, ClosingChordOnlyForACompleteOutline)
{
    struct Case {
        int count;
        int of;
        bool closed;
        double chordAngle;
    };
    const double r = 20.0;
    for (const Case& c : {Case{24, 24, true, -PI / 24}, Case{101, 400, false, PI / 4}}) {
        SCOPED_TRACE(c.count);
        NJob::NShape& shape = rig.tray.RightLens.EdgeShape;
        JobTest::TraceCircle(shape, r, c.of);
        while (shape.GetNumPoints() > c.count) {
            shape.RemovePoint(shape.GetNumPoints() - 1);
        }
        rig.tray.Frame.RightEye.mEdgeStyle.Type.GoToID(1);
        auto renderer = Renderer();
        const cv::Mat image = Draw(*renderer);
        // The chord's middle, between the last point and the first.
        const double gap = c.closed ? 2 * PI / c.of : PI / 2;
        EXPECT_EQ(HasColourNear(image, At(*renderer, image, r * std::cos(gap / 2), c.chordAngle),
                                NScalarColorDefines::GetFrameColor(1)),
                  c.closed);
    }
}

// While tracing, new points are drawn over the old lines; an outline that shrinks
// (a new trace, another job) leaves nothing of the old one behind.
TEST_F(LensRendererTest, GrowingOutlineKeepsItsLinesAndAShrinkingOneIsRedrawnWhole)
{
    NJob::NShape& shape = rig.tray.RightLens.EdgeShape;
    rig.tray.Frame.RightEye.mEdgeStyle.Type.GoToID(1);
    const cv::Scalar green = NScalarColorDefines::GetFrameColor(1);
    JobTest::TraceCircle(shape, 20.0);
    auto renderer = Renderer();
    cv::Mat image = Draw(*renderer);
    ASSERT_TRUE(HasColourNear(image, At(*renderer, image, 20.0, PI / 4), green));

    JobTest::TraceCircle(shape, 10.0);
    while (shape.GetNumPoints() > 150) {
        shape.RemovePoint(shape.GetNumPoints() - 1);
    }
    shape.Recalculate(true);
    renderer->HandleRedraw();
    image = renderer->GetOutputImage();
    EXPECT_FALSE(HasColourNear(image, At(*renderer, image, 20.0, PI / 4), green)) << "the old outline stayed";
    EXPECT_TRUE(HasColourNear(image, At(*renderer, image, 10.0, PI / 4), green));

    JobTest::TraceCircle(shape, 10.0);
    shape.Recalculate(true);
    renderer->HandleRedraw();
    image = renderer->GetOutputImage();
    EXPECT_TRUE(HasColourNear(image, At(*renderer, image, 10.0, PI / 4), green));
    EXPECT_TRUE(HasColourNear(image, At(*renderer, image, 10.0, 1.5 * PI), green));
}

TEST_F(LensRendererTest, ChangesOnlyCountWhileTheJobDataIsReady)
{
    auto renderer = Renderer();
    renderer->HandleRedraw();
    ASSERT_FALSE(renderer->IsRedrawPending());
    rig.tray.JobDataReady.SetValue(false);
    rig.tray.RightLens.Diameter.SetValue(33.0);
    EXPECT_FALSE(renderer->IsRedrawPending());
    renderer->RequestRedraw();
    EXPECT_TRUE(renderer->IsRedrawPending());
    renderer->HandleRedraw();
    rig.tray.JobDataReady.SetValue(true);
    EXPECT_TRUE(renderer->IsRedrawPending());
}

// A change that alters nothing drawn republishes the last text without encoding the
// picture again.
TEST_F(LensRendererTest, APictureIsEncodedOncePerChange)
{
    auto renderer = Renderer();
    Publications published(*renderer);
    renderer->HandleRedraw();
    const std::string first = renderer->EncodedImageData.GetValue();
    ASSERT_EQ(renderer->GetEncodedPictures(), 1);

    renderer->UpdateObserver(&rig.tray.Number, nullptr);
    renderer->HandleRedraw();
    EXPECT_EQ(published.mCount.load(), 2);
    EXPECT_EQ(renderer->GetEncodedPictures(), 1);
    EXPECT_EQ(renderer->EncodedImageData.GetValue(), first);

    rig.tray.RightLens.Type.SetValue(2);
    renderer->HandleRedraw();
    EXPECT_EQ(renderer->GetEncodedPictures(), 2);
}

// The loop waits 100 ms after it starts; a request during a redraw is drawn at the
// next poll.
TEST_F(LensRendererTest, PollDrawsWhenDueAndAgainForARequestDuringTheRedraw)
{
    auto renderer = Renderer();
    Publications published(*renderer);
    renderer->Poll(1000);
    EXPECT_EQ(published.mCount.load(), 0);
    renderer->Poll(1020);
    EXPECT_EQ(published.mCount.load(), 1);

    published.mRequestNext = true;
    renderer->RequestRedraw();
    renderer->Poll(1040);
    renderer->Poll(1060);
    EXPECT_EQ(published.mCount.load(), 2);
    EXPECT_TRUE(renderer->IsRedrawPending());
    renderer->Poll(1080);
    EXPECT_EQ(published.mCount.load(), 3);
    EXPECT_FALSE(renderer->IsRedrawPending());
}

// One failed redraw is logged, and the next change is drawn whole.
TEST_F(LensRendererTest, AFailedRedrawIsLoggedAndTheRendererGoesOn)
{
    auto renderer = Renderer();
    Publications published(*renderer);
    published.mThrowNext = true;
    renderer->Poll(1000);
    renderer->Poll(1020);
    EXPECT_EQ(renderer->GetFailedRedraws(), 1);
    EXPECT_FALSE(renderer->mErrorFlag.load());
    EXPECT_TRUE(HmiTest::LogHas("Redraw failed"));

    rig.tray.RightLens.Type.SetValue(2);
    renderer->Poll(1200);
    renderer->Poll(1220);
    EXPECT_EQ(published.mCount.load(), 1);
    EXPECT_EQ(renderer->GetFailedRedraws(), 1);
}

// The renderer's own thread on the manual clock: it draws after a failure as well,
// and its destructor stops it.
TEST_F(LensRendererTest, ThreadDrawsAfterAFailure)
{
    auto clock = std::make_shared<NManualTickClock>(1000000000);
    NTickClock::Install(clock);
    {
        auto renderer = Renderer();
        Publications published(*renderer);
        published.mThrowNext = true;
        renderer->Resume();
        renderer->RequestRedraw();
        clock->AdvanceMs(200);
        ASSERT_TRUE(HmiTest::WaitUntil([&] { return renderer->GetFailedRedraws() == 1; }));
        renderer->RequestRedraw();
        clock->AdvanceMs(200);
        EXPECT_TRUE(HmiTest::WaitUntil([&] { return published.mCount.load() >= 1; }));
        EXPECT_FALSE(renderer->mErrorFlag.load());
        EXPECT_EQ(Png64Size(renderer->EncodedImageData.GetValue()), cv::Size(500, 500));
        renderer.reset();
        published.RendererGone();
    }
}

// An idle renderer's thread sleeps until something happens: a change is drawn as soon
// as it is signalled, and the canvas goes when its keeping time has passed on the tick.
TEST_F(LensRendererTest, AnIdleThreadDrawsAChangeAtOnceAndGivesItsCanvasBackAtItsTime)
{
    auto clock = std::make_shared<NManualTickClock>(1000000000);
    NTickClock::Install(clock);
    {
        auto renderer = Renderer();
        Publications published(*renderer);
        renderer->Resume();
        ASSERT_TRUE(HmiTest::WaitUntil([&] { return published.mCount.load() == 1 && renderer->HoldsCanvas(); }));

        // Past the due time of the first picture: the change needs no later pass.
        clock->AdvanceMs(200);
        rig.tray.RightLens.Type.SetValue(2);
        ASSERT_TRUE(HmiTest::WaitUntil([&] { return published.mCount.load() == 2; }));
        EXPECT_TRUE(renderer->HoldsCanvas());

        clock->AdvanceMs(N2DGraphics::CANVAS_KEEP_MS);
        renderer->LookAgain();
        EXPECT_TRUE(HmiTest::WaitUntil([&] { return !renderer->HoldsCanvas(); }));
        EXPECT_EQ(published.mCount.load(), 2);
        EXPECT_FALSE(renderer->mErrorFlag.load());
        renderer.reset();
        published.RendererGone();
    }
}

// Counts the announcements of an outline's sizes.
class SizeAnnouncements : public NObserver {
public:
    explicit SizeAnnouncements(NJob::NShape& shape) : mShape(shape)
    {
        for (NObservable* size : Sizes()) {
            size->AddObserver(this);
        }
    }
    ~SizeAnnouncements() override
    {
        for (NObservable* size : Sizes()) {
            size->RemoveObserver(this);
        }
    }
    void UpdateObserver(NObservable*, void*) override { mCount.fetch_add(1); }
    std::vector<NObservable*> Sizes() { return {&mShape.A, &mShape.B, &mShape.C, &mShape.ED}; }
    NJob::NShape& mShape;
    std::atomic<int> mCount{0};
};

// The renderer draws the outline as it finds it and shows its sizes, but the sizes of
// the job stay its writer's: a recalculation on the renderer's thread announced them
// there, into the observers of the tray and the pages, beside the cycle writing them.
TEST_F(LensRendererTest, TheRendererShowsTheSizesButLeavesTheOutlineToItsWriter)
{
    NJob::NShape& shape = rig.tray.RightLens.EdgeShape;
    JobTest::TraceCircle(shape, 10.0);
    auto renderer = Renderer();
    Draw(*renderer);
    for (int i = 0; i < 400; ++i) {
        const double a = i * 2.0 * PI / 400;
        shape[i].SetXY(20.0 * std::cos(a), 15.0 * std::sin(a));
    }
    ASSERT_TRUE(shape.IsChanged());
    const double width = shape.A.GetValue();
    SizeAnnouncements announced(shape);
    renderer->UpdateObserver(&shape.C, nullptr);
    renderer->HandleRedraw();
    EXPECT_EQ(rig.tray.RightLens.ABCSize.GetValue(), "A: 40.0 B: 30.0 C: 110.5");
    EXPECT_EQ(announced.mCount.load(), 0);
    EXPECT_TRUE(shape.IsChanged());
    EXPECT_DOUBLE_EQ(shape.A.GetValue(), width);
}

// The renderer's thread draws while the test, as the cycle, traces one outline after
// another and recalculates it: the sizes end as the last trace left them.
TEST_F(LensRendererTest, ARendererBesideATraceLeavesTheLastSizes)
{
    auto clock = std::make_shared<NManualTickClock>(1000000000);
    NTickClock::Install(clock);
    {
        NJob::NShape& shape = rig.tray.RightLens.EdgeShape;
        auto renderer = Renderer();
        Publications published(*renderer);
        renderer->Resume();
        for (int trace = 1; trace <= 6; ++trace) {
            const int before = published.mCount.load();
            JobTest::Trace(shape, [trace](double a) { return 10.0 + trace + std::cos(a); }, 100);
            renderer->RequestRedraw();
            clock->AdvanceMs(200);
            ASSERT_TRUE(HmiTest::WaitUntil([&] { return published.mCount.load() > before; }));
        }
        for (int i = 0; i < 100; ++i) {
            const double a = i * 2.0 * PI / 100;
            shape[i].SetXY(9.0 * std::cos(a), 9.0 * std::sin(a));
        }
        shape.Recalculate();
        EXPECT_NEAR(shape.A.GetValue(), 18.0, 1e-9);
        renderer.reset();
        published.RendererGone();
    }
}

} // namespace

namespace {

// An outline that is no circle, so that mirroring and the box sizes show: points at
// i * 2pi / 400, the first count of them.
void TraceLens(NJob::NShape& shape, int count, int from = 0)
{
    if (from == 0) {
        shape.ClearPoints();
    }
    for (int i = from; i < count; ++i) {
        shape.InsertPoint(NJob::NShape::APPEND, 0.0, NAngle(i * 2.0 * PI / 400), 0.0);
    }
    for (int i = from; i < count; ++i) {
        const double a = i * 2.0 * PI / 400;
        const double r = 24.0 + 4.0 * std::cos(2.0 * a) + 1.5 * std::sin(3.0 * a);
        shape[i].SetXY(r * std::cos(a), r * std::sin(a));
    }
    shape.Recalculate(true);
}

struct GoldenCase {
    const char* name;
    int eye;
    void (*arrange)(LensPictureTest::PictureRig& rig, NJob::NLens& lens, NJob::NEye& eye);
};

} // namespace

// The pictures at the published size of the default settings, pixel for pixel as the
// renderer drew them before it was made faster: every way of drawing a lens.
TEST_F(LensRendererTest, PicturesStayPixelForPixelAsTheyWere)
{
    using LensPictureTest::PictureRig;
    const GoldenCase cases[] = {
        {"empty_right", N2DGraphics::RIGHT_EYE, [](PictureRig&, NJob::NLens&, NJob::NEye&) {}},
        {"outline_right", N2DGraphics::RIGHT_EYE,
         [](PictureRig&, NJob::NLens& lens, NJob::NEye& eye) {
             eye.mEdgeStyle.Type.GoToID(1);
             TraceLens(lens.EdgeShape, 400);
         }},
        {"features_left", N2DGraphics::LEFT_EYE,
         [](PictureRig& rig, NJob::NLens& lens, NJob::NEye& eye) {
             eye.mEdgeStyle.Type.GoToID(4);
             TraceLens(lens.EdgeShape, 400);
             rig.AddHole(eye, -15.0, 5.5);
             rig.AddHole(eye, 16.0, -4.0, 3.0);
             eye.Drill.SelectedIndex.SetValue(1);
         }},
        {"blank_right", N2DGraphics::RIGHT_EYE,
         [](PictureRig& rig, NJob::NLens& lens, NJob::NEye&) {
             rig.settings.MachineType.SetValue(NConfig::MACHINE_BLANK);
             lens.Diameter.SetValue(65.0);
             lens.BlankToBlockX.SetValue(3.0);
             lens.BlankToBlockY.SetValue(-2.0);
             TraceLens(lens.EdgeShape, 400);
         }},
        {"blocking_bifocal_right", N2DGraphics::RIGHT_EYE,
         [](PictureRig& rig, NJob::NLens& lens, NJob::NEye& eye) {
             rig.settings.MachineType.SetValue(NConfig::MACHINE_BLOCKING);
             lens.Type.SetValue(2);
             lens.SEGWIDTH.SetValue(28.0);
             lens.BlankToBlockX.SetValue(3.0);
             lens.BlankToBlockY.SetValue(-2.0);
             TraceLens(lens.EdgeShape, 400);
             rig.AddHole(eye, 15.0, 5.5);
         }},
        {"blocking_progressive_geometric_left", N2DGraphics::LEFT_EYE,
         [](PictureRig& rig, NJob::NLens& lens, NJob::NEye&) {
             rig.settings.MachineType.SetValue(NConfig::MACHINE_BLOCKING);
             rig.settings.BlockGeoemtric.SetValue(true);
             lens.Type.SetValue(4);
             lens.BlankToBlockY.SetValue(4.0);
             TraceLens(lens.EdgeShape, 400);
         }},
        {"blocking_single_vision_right", N2DGraphics::RIGHT_EYE,
         [](PictureRig& rig, NJob::NLens& lens, NJob::NEye&) {
             rig.settings.MachineType.SetValue(NConfig::MACHINE_BLOCKING);
             rig.settings.BlockGeoemtric.SetValue(true);
             lens.Type.SetValue(1);
             lens.BlankToBlockX.SetValue(-2.5);
             lens.BlankToBlockY.SetValue(1.5);
             TraceLens(lens.EdgeShape, 400);
         }},
        {"patient_right", N2DGraphics::RIGHT_EYE,
         [](PictureRig& rig, NJob::NLens& lens, NJob::NEye& eye) {
             rig.UsePatientView(true);
             rig.settings.MachineType.SetValue(NConfig::MACHINE_BLANK);
             lens.Diameter.SetValue(60.0);
             lens.BlankToBlockX.SetValue(4.0);
             eye.mEdgeStyle.Type.GoToID(2);
             TraceLens(lens.EdgeShape, 400);
             rig.AddHole(eye, 15.0, 5.5);
         }},
        {"transparent_left", N2DGraphics::LEFT_EYE,
         [](PictureRig& rig, NJob::NLens& lens, NJob::NEye& eye) {
             rig.settings.TransparencyEnabled.SetValue(true);
             TraceLens(lens.EdgeShape, 400);
             rig.AddHole(eye, -15.0, 5.5);
         }},
        {"open_outline_right", N2DGraphics::RIGHT_EYE,
         [](PictureRig&, NJob::NLens& lens, NJob::NEye&) { TraceLens(lens.EdgeShape, 250); }},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        LensPictureTest::PictureRig rig;
        const bool left = c.eye == N2DGraphics::LEFT_EYE;
        c.arrange(rig, left ? rig.tray.LeftLens : rig.tray.RightLens, left ? rig.tray.Frame.LeftEye : rig.tray.Frame.RightEye);
        N2DGraphics renderer(&rig.tray, c.eye, &rig.settings);
        renderer.RequestRedraw();
        renderer.HandleRedraw();
        EXPECT_TRUE(LensPictureTest::MatchesGolden(renderer.EncodedImageData.GetValue(), c.name));
    }
}

// While a trace goes on the new points are drawn over the lines already there, and a
// drill feature changed afterwards keeps the outline as it was drawn.
TEST_F(LensRendererTest, ATracedOutlineStaysPixelForPixelAsItWas)
{
    NJob::NShape& shape = rig.tray.RightLens.EdgeShape;
    rig.settings.DrawingScale.SetValue(4);
    rig.tray.Frame.RightEye.mEdgeStyle.Type.GoToID(1);
    TraceLens(shape, 120);
    N2DGraphics renderer(&rig.tray, N2DGraphics::RIGHT_EYE, &rig.settings);
    renderer.RequestRedraw();
    renderer.HandleRedraw();
    for (const int count : {200, 330, 400}) {
        TraceLens(shape, count, shape.GetNumPoints());
        renderer.UpdateObserver(&shape.C, nullptr);
        renderer.HandleRedraw();
    }
    EXPECT_TRUE(LensPictureTest::MatchesGolden(renderer.EncodedImageData.GetValue(), "traced_right"));

    rig.AddHole(rig.tray.Frame.RightEye, 15.0, 5.5);
    renderer.UpdateObserver(&rig.tray.Frame.mDrillFeatureMgr, nullptr);
    renderer.HandleRedraw();
    EXPECT_TRUE(LensPictureTest::MatchesGolden(renderer.EncodedImageData.GetValue(), "traced_hole_right"));
}

// The grid copied from its kept rows is the grid drawn on white, whatever its size,
// spacing and channels, the first time and every time after.
TEST(LensGridTest, KeptGridRowsGiveTheDrawnGrid)
{
    struct Case {
        cv::Size size;
        int type;
        double spacing;
        double fourth;
    };
    for (const Case& c : {Case{{2000, 2000}, CV_8UC3, 26.9, 0.0}, Case{{2000, 2000}, CV_8UC4, 26.9, 255.0},
                          Case{{2000, 1000}, CV_8UC3, 13.45, 0.0}, Case{{601, 397}, CV_8UC3, 7.3, 0.0},
                          Case{{40, 30}, CV_8UC4, 100.0, 255.0}}) {
        SCOPED_TRACE(testing::Message() << c.size << " " << c.spacing);
        cv::Mat drawn(c.size, c.type, NScalarColorDefines::WHITE_CLEAR);
        N2DGraphics::DrawGrid(drawn, c.spacing, c.fourth);
        for (int pass = 0; pass < 2; ++pass) {
            cv::Mat painted(c.size, c.type, cv::Scalar::all(7));
            N2DGraphics::PaintGridOnWhite(painted, c.spacing, c.fourth);
            cv::Mat differs;
            cv::compare(painted.reshape(1), drawn.reshape(1), differs, cv::CMP_NE);
            EXPECT_EQ(cv::countNonZero(differs), 0);
        }
    }
}

// The renderer's own reduction gives what OpenCV's area interpolation gives.
TEST(LensGridTest, ReducedCanvasIsTheAreaInterpolation)
{
    cv::RNG random(40);
    for (const int factor : {1, 2, 3, 4}) {
        for (const int type : {CV_8UC3, CV_8UC4}) {
            SCOPED_TRACE(testing::Message() << "factor " << factor << " type " << type);
            cv::Mat canvas(48 * factor, 36 * factor, type);
            random.fill(canvas, cv::RNG::UNIFORM, 0, 256);
            cv::Mat expected;
            cv::resize(canvas, expected, cv::Size(36, 48), 0, 0, cv::INTER_AREA);
            cv::Mat differs;
            cv::compare(N2DGraphics::ReduceArea(canvas, factor).reshape(1), expected.reshape(1), differs, cv::CMP_NE);
            EXPECT_EQ(cv::countNonZero(differs), 0);
        }
    }
}

// A trace redraws on the canvas it has; once nothing was drawn for a second the canvas
// goes back, and the next picture is drawn on a new one just the same.
TEST_F(LensRendererTest, TheCanvasIsGivenBackWhenNothingWasDrawnForASecond)
{
    rig.settings.DrawingScale.SetValue(4);
    JobTest::TraceCircle(rig.tray.RightLens.EdgeShape, 20.0);
    auto renderer = Renderer();
    renderer->Poll(1000);
    EXPECT_FALSE(renderer->HoldsCanvas());
    renderer->Poll(1200);
    ASSERT_EQ(renderer->GetEncodedPictures(), 1);
    const std::string first = renderer->EncodedImageData.GetValue();
    EXPECT_TRUE(renderer->HoldsCanvas());
    renderer->Poll(1200 + N2DGraphics::CANVAS_KEEP_MS - 1);
    EXPECT_TRUE(renderer->HoldsCanvas());
    renderer->Poll(1200 + N2DGraphics::CANVAS_KEEP_MS);
    EXPECT_FALSE(renderer->HoldsCanvas());

    renderer->RequestRedraw();
    renderer->Poll(3000);
    EXPECT_EQ(renderer->GetEncodedPictures(), 2);
    EXPECT_EQ(renderer->EncodedImageData.GetValue(), first);
}

// At start-up both lens pictures and the split view draw at once: each full-size canvas
// beside the others raised the program's peak by its size. They take turns, and the
// canvas a trace keeps between redraws is the process's one spare, not one per picture.
TEST_F(LensRendererTest, ThePicturesOfAPageAreDrawnOnOneCanvasAtATime)
{
    rig.settings.DrawingScale.SetValue(4);
    JobTest::TraceCircle(rig.tray.RightLens.EdgeShape, 20.0);
    JobTest::TraceCircle(rig.tray.LeftLens.EdgeShape, 22.0);
    NPictureCanvas::TakeMostMapped();
    {
        auto right = Renderer(N2DGraphics::RIGHT_EYE);
        auto left = Renderer(N2DGraphics::LEFT_EYE);
        Publications rightPictures(*right);
        Publications leftPictures(*left);
        NSplitView split(&rig.tray, &rig.settings, "");
        right->Resume();
        left->Resume();
        constexpr int ROUNDS = 3;
        std::vector<std::thread> splitDrawers;
        for (int t = 0; t < 2; ++t) {
            splitDrawers.emplace_back([&split] {
                for (int i = 0; i < ROUNDS; ++i) {
                    split.RedrawFeatures();
                }
            });
        }
        for (int i = 1; i <= ROUNDS; ++i) {
            right->RequestRedraw();
            left->RequestRedraw();
            ASSERT_TRUE(HmiTest::WaitUntil(
                [&] { return rightPictures.mCount.load() >= i && leftPictures.mCount.load() >= i; }));
        }
        for (std::thread& drawer : splitDrawers) {
            drawer.join();
        }
        EXPECT_EQ(NPictureCanvas::TakeMostMapped(), 1);
        // The last drawer's canvas is the spare; the other picture keeps none.
        EXPECT_LE(static_cast<int>(right->HoldsCanvas()) + static_cast<int>(left->HoldsCanvas()), 1);
        right.reset();
        left.reset();
        rightPictures.RendererGone();
        leftPictures.RendererGone();
    }
    // A renderer that goes takes its spare with it.
    NPictureCanvas::TakeMostMapped();
    EXPECT_EQ(NPictureCanvas::TakeMostMapped(), 0);
}

// The spare goes to whoever draws next: the other eye's renderer draws on it, and the
// renderer that gave it back does not drop it from under its new user.
TEST_F(LensRendererTest, TheSpareCanvasServesTheOtherEyeAndStaysWithIt)
{
    rig.settings.DrawingScale.SetValue(4);
    JobTest::TraceCircle(rig.tray.RightLens.EdgeShape, 20.0);
    JobTest::TraceCircle(rig.tray.LeftLens.EdgeShape, 20.0);
    auto right = Renderer(N2DGraphics::RIGHT_EYE);
    auto left = Renderer(N2DGraphics::LEFT_EYE);
    right->Poll(1000);
    right->Poll(1200);
    ASSERT_TRUE(right->HoldsCanvas());
    left->Poll(1000);
    left->Poll(1300);
    EXPECT_FALSE(right->HoldsCanvas());
    EXPECT_TRUE(left->HoldsCanvas());
    right->Poll(1200 + N2DGraphics::CANVAS_KEEP_MS);
    EXPECT_TRUE(left->HoldsCanvas());
    left->Poll(1300 + N2DGraphics::CANVAS_KEEP_MS);
    EXPECT_FALSE(left->HoldsCanvas());
    NPictureCanvas::TakeMostMapped();
    EXPECT_EQ(NPictureCanvas::TakeMostMapped(), 0);
}

namespace {

// A host's job of one round outline for both eyes, its radius in hundredths of a
// millimetre as the records carry it, without the right lens's type.
std::vector<std::string> HostJob(int radius)
{
    std::vector<std::string> lines{"JOB=4711", "DBL=18.00", "FTYP=1", "LTYP=;SV", "TRCFMT=1;400;E;B;F"};
    for (int first = 0; first < 400; first += 10) {
        std::string line = "R=";
        for (int i = 0; i < 10; ++i) {
            line += (i == 0 ? "" : ";") + std::to_string(radius);
        }
        lines.push_back(line);
    }
    return lines;
}

} // namespace

// The renderer's thread draws the tray while the test, as the cycle recalling or
// downloading jobs, reads one job after another into it: what the reader sets, marks
// empty or leaves invalid is never half written for the renderer's reads, and the
// last picture is the one of the last job.
TEST_F(LensRendererTest, AJobReadIntoTheTrayWhileTheRendererDrawsIt)
{
    const DcsTest::QuietConsole quiet;
    // The blocking machine's picture shows the lens type the job leaves invalid.
    rig.settings.MachineType.SetValue(NConfig::MACHINE_BLOCKING);
    const auto small = DcsTest::PacketOf(HostJob(2000));
    const auto large = DcsTest::PacketOf(HostJob(2400));
    auto clock = std::make_shared<NManualTickClock>(1000000000);
    NTickClock::Install(clock);
    std::string drawn;
    {
        auto renderer = Renderer();
        Publications published(*renderer);
        renderer->Resume();
        constexpr int JOBS = 32;
        for (int job = 0; job < JOBS; ++job) {
            rig.tray.ClearData(false);
            (job % 2 == 0 ? small : large)->Parse(&rig.tray);
            rig.tray.JobDataReady.SetValue(true);
            clock->AdvanceMs(40);
        }
        // A redraw that began before the last job was read may still publish first:
        // the second picture from now on began after it.
        const int before = published.mCount.load();
        for (int more = 1; more <= 2; ++more) {
            renderer->RequestRedraw();
            clock->AdvanceMs(200);
            ASSERT_TRUE(HmiTest::WaitUntil([&] { return published.mCount.load() >= before + more; }));
        }
        drawn = renderer->EncodedImageData.GetValue();
        EXPECT_EQ(renderer->GetFailedRedraws(), 0);
        renderer.reset();
        published.RendererGone();
    }
    NTickClock::Install(nullptr);
    EXPECT_NEAR(rig.tray.RightLens.EdgeShape.A.GetValue(), 48.0, 1e-6);
    auto still = Renderer();
    Draw(*still);
    EXPECT_EQ(drawn, still->EncodedImageData.GetValue());
}
