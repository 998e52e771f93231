/*
 * Draws both lenses of a job on one full-size BGR canvas, halves it and publishes the result as
 * PNG text. The constructor subscribes to the job's parameters, and a notification leads through
 * UpdateObserver to RedrawFeatures. A redraw holds the semaphore and the canvas turn while it
 * paints grid, letters, outlines and drill features, later layers covering earlier ones. Encoding
 * and publishing follow once both are released, with sequence numbers keeping the order. The image
 * and centre getters read the last stored result under mOutputLock.
 */
#include "hmi/NSplitView.h"

#include "hmi/N2DGraphics.h"
#include "hmi/NConfig.h"
#include "hmi/NPictureCanvas.h"
#include "hmi/NPictureThreads.h"
#include "hmi/NPngText.h"
#include "hmi/NRedrawHold.h"
#include "hmi/NScalarColorDefines.h"
#include "job/NLensProfileDrill.h"
#include "job/NTray.h"
#include "params/NListParam.h"
#include "utils/NLog.h"
#include "utils/NThread.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

constexpr double LETTER_SCALE = 4.0;
constexpr int LETTER_THICKNESS = 3;
// In full-size pixels: after the halving a line is about one pixel wide.
constexpr int LINE_THICKNESS = 2;

cv::Point Rounded(float x, float y)
{
    return {cvRound(x), cvRound(y)};
}

} // namespace

// The canvas has twice the output's resolution, hence the factor 2 in the scale. With 400 columns,
// 300 rows and a ratio of 5, it is 1600 by 600 at 10 pixels per millimetre, and the output is 800
// by 300.
NSplitView::NSplitView(NJob::NTray* tray, NConfig* settings, std::string imageFile)
    : mTray(tray), mSettings(settings), mImageFile(std::move(imageFile)), mScale(2.0 * settings->GetXRatio()),
      mCanvas(4 * settings->GetImageColumns(), 2 * settings->GetImageRows()), mRedrawSema("RedrawSema")
{
    NPictureThreads::DrawOnCallingThread();
    EncodedImageData.Init("", "EncodedImageData");
    EncodedImageData.SetVisible(true);
    // The list is kept so that the destructor unsubscribes from exactly the sources subscribed to
    // here, whatever the settings return by then.
    mObserved = ObservedSources();
    for (NObservable* source : mObserved) {
        source->AddObserver(this);
    }
}

NSplitView::~NSplitView()
{
    for (NObservable* source : mObserved) {
        source->RemoveObserver(this);
    }
}

std::vector<NObservable*> NSplitView::ObservedSources()
{
    NJob::NFrame& frame = mTray->Frame;
    NJob::NLens& right = mTray->RightLens;
    NJob::NLens& left = mTray->LeftLens;
    std::vector<NObservable*> sources{&mTray->JobDataReady,  &frame.RightEye.mEdgeStyle.Type,
                                      &right.UserBoxSize,    &right.UserCircSize,
                                      &frame.mDrillFeatureMgr, &right.BlankToBlockX,
                                      &right.BlankToBlockY,  &right.Diameter,
                                      &frame.DBL,            &frame.LeftEye.mEdgeStyle.Type,
                                      &left.UserBoxSize,     &left.UserCircSize,
                                      &left.BlankToBlockX,   &left.BlankToBlockY,
                                      &left.Diameter};
    if (mSettings->GetViewType() != nullptr) {
        sources.push_back(mSettings->GetViewType());
    }
    return sources;
}

void NSplitView::UpdateObserver(NObservable*, void*)
{
    if (!mTray->JobDataReady.GetValue()) {
        return;
    }
    // The redraw runs inside the job's own change: a failed picture is logged here
    // rather than thrown into the code that changed the job.
    try {
        RedrawFeatures();
    } catch (...) {
        const NUtils::NWException error = NThread::TranslateCurrentException("NSplitView");
        NLog::Log("NSplitView", NLog::LOG_UI, NLog::LOG_LEVEL_1, "Redraw failed: %s", error.ToString().c_str());
    }
}

// Turns a polar point, angle in radians, into a canvas pixel. The sine term is subtracted because
// rows grow downwards, and the patient view mirrors x about the lens centre. At scale 10 and
// centre (400, 300), r 20 at angle 0 gives (600, 300), or (200, 300) in the patient view.
cv::Point NSplitView::ToPixel(cv::Point centre, double r, double a) const
{
    double dx = mScale * r * std::cos(a);
    if (mSettings->IsPatientView()) {
        dx = -dx;
    }
    return Rounded(static_cast<float>(centre.x + dx), static_cast<float>(centre.y - mScale * r * std::sin(a)));
}

void NSplitView::RedrawFeatures()
{
    // Lives outside the block because it is encoded after the canvas and the turn are gone.
    cv::Mat output;
    uint64_t drawn = 0;
    {
        const NRedrawHold hold(mRedrawSema);
        // Declared before the canvas, so destroyed after it: the mapping is gone before the next
        // drawer gets its turn.
        const NPictureCanvas::Turn turn;
        // Given back with the redraw: the split view redraws on job changes, not at
        // the pace of a trace, and keeps no spare of its size.
        const std::unique_ptr<NPictureCanvas> memory = NPictureCanvas::Take(turn, mCanvas, CV_8UC3);
        cv::Mat& base = memory->Image();
        N2DGraphics::PaintGridOnWhite(base, mScale, 0.0);
        const int cols = base.cols;
        const int rows = base.rows;
        const double dbl = mTray->Frame.DBL.GetValue();
        // Without a bridge width the centres sit at a quarter and three quarters of the width: 400
        // and 1200 of 1600.
        double xR = cols / 4;
        double xL = 3 * (cols / 4);
        if (dbl != 0.0) {
            mTray->RightLens.EdgeShape.Recalculate();
            mTray->LeftLens.EdgeShape.Recalculate();
            // Each centre lies half the bridge plus half its own lens width from the middle. With
            // 1600 columns, scale 10, DBL 18 and both A values 50, that is 800 - 90 - 250 = 460
            // and 800 + 90 + 250 = 1140.
            xR = cols / 2 - 0.5 * dbl * mScale - 0.5 * mTray->RightLens.EdgeShape.A.GetValue() * mScale;
            xL = cols / 2 + 0.5 * dbl * mScale + 0.5 * mTray->LeftLens.EdgeShape.A.GetValue() * mScale;
        }
        // Goes with the mirroring in ToPixel: each outline is flipped about its own centre, so
        // without the swap the sides that face each other would point outwards.
        if (mSettings->IsPatientView()) {
            std::swap(xR, xL);
        }
        const cv::Point right(cvRound(xR), rows / 2);
        const cv::Point left(cvRound(xL), rows / 2);

        DrawLensSide(base, right, N2DGraphics::RIGHT_EYE);
        DrawLensSide(base, left, N2DGraphics::LEFT_EYE);
        DrawLensEdge(base, right, N2DGraphics::RIGHT_EYE);
        DrawLensEdge(base, left, N2DGraphics::LEFT_EYE);
        DrawFeatures(base, right, N2DGraphics::RIGHT_EYE);
        DrawFeatures(base, left, N2DGraphics::LEFT_EYE);
        if (!mImageFile.empty()) {
            // Needs the full-size pixels, so it runs while the canvas is held. The result is not
            // checked: a false return does not keep the picture from being published.
            NPngText::WriteFile(base, mImageFile);
        }
        // Averages each 2 by 2 block into one pixel, in memory of its own that outlives the
        // canvas.
        cv::resize(base, output, cv::Size(cols / 2, rows / 2), 0, 0, cv::INTER_AREA);
        // Numbered under the semaphore, so the numbers follow the drawing order.
        drawn = ++mDrawn;
        const std::lock_guard<std::mutex> keep(mOutputLock);
        // Shares its pixels with output, which is only read from here on.
        mOutput = output;
        mRightCentre = right;
        mLeftCentre = left;
    }
    const std::string text = NPngText::Encode(output);
    const std::lock_guard<std::recursive_mutex> publish(mPublishLock);
    // If redraw 7 publishes while 6 is still encoding, 6 finds mPublished at 7 and drops its text.
    if (drawn < mPublished) {
        return;
    }
    mPublished = drawn;
    EncodedImageData.SetValue(text);
}

void NSplitView::DrawLensSide(cv::Mat& image, cv::Point_<int> centre, int eye)
{
    const bool leftEye = eye == N2DGraphics::LEFT_EYE;
    const double dx = leftEye ? 2.0 * mScale : 2.75 * mScale;
    const double dy = leftEye ? 2.0 * mScale : 3.0 * mScale;
    // The text's bottom-left corner, measured from the lens centre across and from the image's
    // middle row down. At scale 10, "R" starts 27.5 pixels left and 30 below, "L" 20 and 20.
    const cv::Point origin(static_cast<int>(centre.x - dx), static_cast<int>(image.rows / 2 + dy));
    cv::putText(image, leftEye ? "L" : "R", origin, cv::FONT_HERSHEY_SIMPLEX, LETTER_SCALE,
                NScalarColorDefines::Letter(), LETTER_THICKNESS, cv::LINE_8);
}

void NSplitView::DrawLensEdge(cv::Mat& image, cv::Point_<int> centre, int eye)
{
    const bool leftEye = eye == N2DGraphics::LEFT_EYE;
    const NJob::NShape& shape = leftEye ? mTray->LeftLens.EdgeShape : mTray->RightLens.EdgeShape;
    const NJob::NEye& frameEye = leftEye ? mTray->Frame.LeftEye : mTray->Frame.RightEye;
    // One whole outline, whatever the cycle or a page does to it meanwhile.
    const std::vector<NJob::NShape::NPolar> polar = shape.GetPolarPoints();
    std::vector<cv::Point> points;
    points.reserve(polar.size());
    for (const NJob::NShape::NPolar& point : polar) {
        points.push_back(ToPixel(centre, point.R, point.A));
    }
    if (points.empty()) {
        return;
    }
    const std::vector<std::vector<cv::Point>> lines{points};
    cv::polylines(image, lines, true, NScalarColorDefines::GetFrameColor(frameEye.mEdgeStyle.Type.GetId()),
                  LINE_THICKNESS, cv::LINE_AA);
}

void NSplitView::DrawFeatures(cv::Mat& image, cv::Point centre, int eye)
{
    const bool leftEye = eye == N2DGraphics::LEFT_EYE;
    NJob::NEye& frameEye = leftEye ? mTray->Frame.LeftEye : mTray->Frame.RightEye;
    NEdgeProfile::NLensProfileDrill profile;
    profile.SetEye(&frameEye);
    profile.SetLens(leftEye ? &mTray->LeftLens : &mTray->RightLens);
    for (int i = 0; i < frameEye.Drill.GetNumFeatures(); ++i) {
        std::vector<NEdgeProfile::NLensProfileReference> front;
        std::vector<NEdgeProfile::NLensProfileReference> back;
        profile.GetEdgeProfile(i, &front, &back);
        std::vector<cv::Point> polygon;
        // The first front point is left out, so a profile of one point or none gives an empty
        // polygon and the feature is skipped. The back profile is fetched but not drawn.
        for (size_t k = 1; k < front.size(); ++k) {
            polygon.push_back(ToPixel(centre, front[k].R.GetValue(), front[k].A.GetValue()));
        }
        if (polygon.empty()) {
            continue;
        }
        const std::vector<std::vector<cv::Point>> polygons{polygon};
        cv::polylines(image, polygons, true, NScalarColorDefines::Feature(), LINE_THICKNESS, cv::LINE_8);
        // Filled over its own outline, whose thickness makes the shape slightly larger than the
        // polygon.
        cv::fillPoly(image, polygons, NScalarColorDefines::Feature(), cv::LINE_8);
    }
}

cv::Mat NSplitView::GetOutputImage() const
{
    const std::lock_guard<std::mutex> hold(mOutputLock);
    // A deep copy: a plain cv::Mat copy would share pixels with the stored picture.
    return mOutput.clone();
}

cv::Mat NSplitView::GetOutputRegion(const cv::Rect& area) const
{
    const std::lock_guard<std::mutex> hold(mOutputLock);
    // Clipped to the picture: on an 800 by 300 output, an area starting at x 700 and 200 wide
    // yields 100 columns. Before the first redraw nothing is inside.
    const cv::Rect inside = area & cv::Rect(0, 0, mOutput.cols, mOutput.rows);
    if (inside.empty()) {
        return cv::Mat();
    }
    return mOutput(inside).clone();
}

cv::Point NSplitView::GetLensCentre(int eye) const
{
    const std::lock_guard<std::mutex> hold(mOutputLock);
    // Canvas pixels, so twice the coordinates in the output image. A value other than LEFT_EYE
    // selects the right lens.
    return eye == N2DGraphics::LEFT_EYE ? mLeftCentre : mRightCentre;
}

uint64_t NSplitView::GetRedraws() const
{
    // The semaphore guards mDrawn, so this waits for a redraw in progress.
    const NRedrawHold hold(mRedrawSema);
    return mDrawn;
}
