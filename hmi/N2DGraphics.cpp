/*
 * Draws one eye's lens picture, made of grid, outline and features, on a canvas enlarged by the
 * drawing scale, then shrinks it, encodes it as PNG text and publishes it in EncodedImageData.
 * Observed job and lens values only raise bits in mChangeMask and the flag mPending; the picture's
 * own thread polls the flag, takes the bits in HandleRedraw and does the drawing. The outline is
 * kept as pixel points plus a list of strokes, so that a growing trace can be replayed over its
 * earlier lines. Each Render paints the whole canvas again from that kept state, while finished
 * grids are shared between pictures through a locked store.
 */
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
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <iostream>

namespace {

constexpr double TWO_PI = 6.283185307179586;
constexpr int LINE_8 = cv::LINE_8;
constexpr int LINE_AA = cv::LINE_AA;
constexpr int FEATURE_THICKNESS = 2;
constexpr int OUTLINE_THICKNESS = 3;
constexpr double LETTER_SCALE = 5.0;
constexpr int LETTER_THICKNESS = 3;
// Lens type code: the main type in the low byte, option bits above it.
constexpr int TYPE_MASK = 0xFF;
constexpr int TYPE_SV = 1;
constexpr int TYPE_BI = 2;
constexpr int TYPE_TR = 3;
constexpr int TYPE_PR = 4;
constexpr int TYPE_QD = 5;
constexpr int TYPE_NV = 7;
constexpr int OPTION_EX = 0x2000;
constexpr int OPTION_RD = 0x8000;
constexpr int OPTION_FF = 0x800000;
constexpr double DEFAULT_HALF_SEGMENT = 12.5;

cv::Point Rounded(float x, float y)
{
    return {cvRound(x), cvRound(y)};
}

// Brings an angle into the range above -pi up to and including pi, so that a difference of two
// angles becomes the short way round. A step from 0.1 to 6.2 is 6.1, which comes back as about
// -0.18; -pi itself comes back as pi.
double Wrapped(double angle)
{
    angle = std::fmod(angle, TWO_PI);
    if (angle > TWO_PI / 2) {
        angle -= TWO_PI;
    } else if (angle <= -TWO_PI / 2) {
        angle += TWO_PI;
    }
    return angle;
}

// The sizes the size text shows, from the points as the renderer copied them, by the
// outline's own rule: the box about the points and the centre of rotation, and the
// perimeter with the closing step from the last point to the first.
struct NOutlineSizes {
    double width = 0.0;
    double height = 0.0;
    double perimeter = 0.0;
};

NOutlineSizes SizesOf(const std::vector<NJob::NShape::NPolar>& polar)
{
    NOutlineSizes sizes;
    if (polar.empty()) {
        return sizes;
    }
    // All four limits start at 0, which puts the centre of rotation into the box. An outline whose
    // x runs from 5 to 10 is therefore 10 wide, not 5.
    double maxX = 0.0;
    double minX = 0.0;
    double maxY = 0.0;
    double minY = 0.0;
    // Starting from the last point makes the first pass of the loop add the closing step. A single
    // point gives a step of 0 and so a perimeter of 0.
    double previousX = polar.back().R * std::cos(polar.back().A);
    double previousY = polar.back().R * std::sin(polar.back().A);
    for (const NJob::NShape::NPolar& point : polar) {
        const double x = point.R * std::cos(point.A);
        const double y = point.R * std::sin(point.A);
        maxX = std::max(maxX, x);
        minX = std::min(minX, x);
        maxY = std::max(maxY, y);
        minY = std::min(minY, y);
        sizes.perimeter += std::hypot(x - previousX, y - previousY);
        previousX = x;
        previousY = y;
    }
    sizes.width = maxX - minX;
    sizes.height = maxY - minY;
    return sizes;
}

// A grid drawn once on white, as the distinct rows of the picture and, for each row,
// which of them it is: a few hundred kilobytes for a canvas of twelve megabytes.
struct NGridRows {
    cv::Size size;
    int type = 0;
    double spacing = 0.0;
    double fourth = 0.0;
    cv::Mat distinct;
    std::vector<int> rowOf;

    // The doubles are compared exactly, so the slightest change of spacing or colour value counts
    // as another grid and is drawn anew. Size and type must match as well, because the stored rows
    // are copied byte for byte.
    bool Fits(const cv::Mat& image, double otherSpacing, double otherFourth) const
    {
        return size == image.size() && type == image.type() && spacing == otherSpacing && fourth == otherFourth;
    }
};

// The grid is drawn on the picture itself: a second full-size image beside the canvas
// would double the memory of the first redraw.
std::shared_ptr<const NGridRows> MakeGridRows(cv::Mat& grid, double spacing, double fourth)
{
    const cv::Size size = grid.size();
    const int type = grid.type();
    grid.setTo(NScalarColorDefines::WHITE_CLEAR);
    N2DGraphics::DrawGrid(grid, spacing, fourth);
    auto rows = std::make_shared<NGridRows>();
    rows->size = size;
    rows->type = type;
    rows->spacing = spacing;
    rows->fourth = fourth;
    rows->rowOf.resize(static_cast<size_t>(size.height));
    // The bytes of the pixels alone: a row of a cv::Mat may be followed by padding, whose content
    // must not decide whether two rows are the same.
    const size_t bytes = grid.elemSize() * static_cast<size_t>(size.width);
    std::vector<int> firsts;
    for (int y = 0; y < size.height; ++y) {
        const unsigned char* row = grid.ptr(y);
        // Searched linearly, which is cheap because few rows differ: the vertical lines look the
        // same in every row, and only the rows touched by a horizontal line stand out. The
        // position in firsts becomes the row's index in distinct. If rows 0 and 1 are equal and
        // row 2 is not, rowOf starts 0, 0, 1.
        const auto same = std::find_if(firsts.begin(), firsts.end(),
                                       [&](int first) { return std::memcmp(grid.ptr(first), row, bytes) == 0; });
        if (same != firsts.end()) {
            rows->rowOf[static_cast<size_t>(y)] = static_cast<int>(same - firsts.begin());
            continue;
        }
        rows->rowOf[static_cast<size_t>(y)] = static_cast<int>(firsts.size());
        firsts.push_back(y);
    }
    // Created only now, when the number of distinct rows is known; the rows are copied out because
    // the picture they were drawn on is painted over afterwards.
    rows->distinct.create(static_cast<int>(firsts.size()), size.width, type);
    for (size_t i = 0; i < firsts.size(); ++i) {
        grid.row(firsts[i]).copyTo(rows->distinct.row(static_cast<int>(i)));
    }
    return rows;
}

// The grids drawn so far; both lens pictures share one, the split view has its own.
std::mutex gGridLock;
// In order of drawing, the oldest first, and touched only under gGridLock. The grids are const and
// shared, so one that is dropped here stays alive for a renderer still copying from it.
std::vector<std::shared_ptr<const NGridRows>> gGrids;
constexpr size_t KEPT_GRIDS = 4;

// Looks for a stored grid and draws one if none fits. On a miss the image is overwritten with the
// new grid, so its former content is lost; on a hit it is left untouched and the caller has to
// copy the rows.
std::shared_ptr<const NGridRows> GridRowsFor(cv::Mat& image, double spacing, double fourth)
{
    {
        const std::lock_guard<std::mutex> hold(gGridLock);
        for (const auto& grid : gGrids) {
            if (grid->Fits(image, spacing, fourth)) {
                return grid;
            }
        }
    }
    // Drawn outside the lock: the other eye's renderer need not wait for it.
    auto grid = MakeGridRows(image, spacing, fourth);
    // Two renderers that miss at the same time may both store the same grid. That costs one of the
    // KEPT_GRIDS places but changes no picture, since either copy holds the same rows. The one
    // given up is the oldest drawn, not the least used.
    const std::lock_guard<std::mutex> hold(gGridLock);
    if (gGrids.size() >= KEPT_GRIDS) {
        gGrids.erase(gGrids.begin());
    }
    gGrids.push_back(grid);
    return grid;
}

// The sums of FACTOR rows from first on, column by column. Restrict: the bytes of the
// canvas could alias the sums, and the loop would not be vectorised.
template <int FACTOR>
void AddRows(const cv::Mat& canvas, int first, int width, uint16_t* __restrict sums)
{
    // The first row is assigned rather than added, so the sums left from the previous output row
    // need no clearing. Sixteen bits are enough: four rows of 255 give 1020.
    const unsigned char* __restrict top = canvas.ptr(first);
    for (int i = 0; i < width; ++i) {
        sums[i] = top[i];
    }
    for (int k = 1; k < FACTOR; ++k) {
        const unsigned char* __restrict row = canvas.ptr(first + k);
        for (int i = 0; i < width; ++i) {
            sums[i] = static_cast<uint16_t>(sums[i] + row[i]);
        }
    }
}

// One output row from the column sums, rounded half to even.
template <int FACTOR, int CHANNELS>
void MeanSquares(const uint16_t* __restrict sums, int columns, unsigned char* __restrict out)
{
    constexpr int AREA = FACTOR * FACTOR;
    for (int x = 0; x < columns; ++x) {
        // The sums lie channel by channel as in the canvas. With FACTOR 3 and 4 channels, output
        // pixel 2 starts at 2 * 3 * 4 = 24, and its neighbours of the same channel follow 4
        // entries apart.
        const uint16_t* square = sums + x * FACTOR * CHANNELS;
        for (int c = 0; c < CHANNELS; ++c) {
            int sum = 0;
            for (int k = 0; k < FACTOR; ++k) {
                sum += square[k * CHANNELS + c];
            }
            const int mean = sum / AREA;
            const int rest = sum - mean * AREA;
            // With FACTOR 4 the area is 16: a sum of 40 is 2.5 and stays 2, a sum of 56 is 3.5 and
            // becomes 4. With FACTOR 3 the area is 9, which is odd, so a tie cannot occur.
            const bool up = 2 * rest > AREA || (2 * rest == AREA && (mean & 1) != 0);
            out[x * CHANNELS + c] = static_cast<unsigned char>(mean + (up ? 1 : 0));
        }
    }
}

// Each output pixel the mean of its FACTOR x FACTOR square, rounded half to even as
// OpenCV rounds the float mean of its area interpolation. The columns of FACTOR rows are
// added up first, then FACTOR neighbours of that row.
template <int FACTOR, int CHANNELS>
void ReduceSquares(const cv::Mat& canvas, cv::Mat& output)
{
    const int width = canvas.cols * CHANNELS;
    std::vector<uint16_t> columns(static_cast<size_t>(width));
    for (int y = 0; y < output.rows; ++y) {
        AddRows<FACTOR>(canvas, y * FACTOR, width, columns.data());
        MeanSquares<FACTOR, CHANNELS>(columns.data(), output.cols, output.ptr(y));
    }
}

} // namespace

// mScale is the number of canvas pixels per lens unit: the mean of the two axis ratios times the
// drawing scale, so circles stay round even if the ratios differ. Transparency, scale and canvas
// size are read once here; a later change of these settings does not reach this object. The tray
// and the settings are used through plain pointers and must outlive it.
N2DGraphics::N2DGraphics(NJob::NTray* tray, int eye, NConfig* settings)
    : NThreadNew("2DGraphics_" + std::to_string(eye)), mSettings(settings), mTray(tray), mEye(eye),
      mTransparent(settings->IsTransparent()), mDrawingScale(settings->GetDrawingScale()),
      mScale((settings->GetXRatio() + settings->GetYRatio()) * 0.5 * settings->GetDrawingScale()),
      mCanvas(settings->GetImageColumns() * mDrawingScale, settings->GetImageRows() * mDrawingScale),
      mRedrawSema(("RedrawSema" + std::to_string(eye)).c_str())
{
    NPictureThreads::DrawOnCallingThread();

    EncodedImageData.Init("", "EncodedImageData");
    EncodedImageData.SetVisible(true);
    mKeptPoints.reserve(400);
    mKeptAngles.reserve(400);

    // The list is kept, since LetGo must remove this object from exactly the sources it was added
    // to, even if the settings would name another view type by then.
    mObserved = ObservedSources();
    for (NObservable* source : mObserved) {
        source->AddObserver(this);
    }
    // Overwriting bits that an observer may just have raised loses nothing: the background bit
    // makes HandleRedraw plan the outline anew, and Render then paints everything.
    mChangeMask.store(BACKGROUND_BIT);
    mPending.store(true);
}

// Undoes the registrations of the constructor and gives up a spare canvas of this picture. The
// sources hold a plain pointer to this object, so this has to happen before it goes.
void N2DGraphics::LetGo()
{
    NPictureCanvas::DropSpare(this);
    for (NObservable* source : mObserved) {
        source->RemoveObserver(this);
    }
}

NJob::NEye& N2DGraphics::Eye() const
{
    return mEye == LEFT_EYE ? mTray->Frame.LeftEye : mTray->Frame.RightEye;
}

NJob::NLens& N2DGraphics::Lens() const
{
    return mEye == LEFT_EYE ? mTray->LeftLens : mTray->RightLens;
}

// What is listed here must also have its case in UpdateObserver. A source without one would raise
// no bit, and the redraw it asks for would just publish the last text again.
std::vector<NObservable*> N2DGraphics::ObservedSources()
{
    NJob::NEye& eye = Eye();
    NJob::NLens& lens = Lens();
    std::vector<NObservable*> sources{&mTray->JobDataReady,   &eye.mEdgeStyle.Type,      &lens.UserBoxSize,
                                      &lens.UserCircSize,     &lens.Diameter,            &lens.BlankToBlockX,
                                      &lens.BlankToBlockY,    &lens.EdgeShape.C,         &mTray->Frame.mDrillFeatureMgr,
                                      &eye.Drill.SelectedIndex, &lens.Type,              &lens.SEGWIDTH,
                                      &mSettings->BlockGeoemtric};
    if (mSettings->GetViewType() != nullptr) {
        sources.push_back(mSettings->GetViewType());
    }
    return sources;
}

void N2DGraphics::RequestRedraw()
{
    // The bits go in before the flag, so a thread that sees the flag also finds the bits.
    // HandleRedraw works the other way round and lowers the flag first.
    mChangeMask.fetch_or(FULL_REDRAW);
    mPending.store(true);
    WakeThread();
}

// Makes the waiting thread poll once more with a fresh tick, without asking for a redraw. That
// lets it notice, for instance, that the time for keeping the canvas has passed.
void N2DGraphics::LookAgain()
{
    {
        const std::lock_guard<std::mutex> hold(mWakeLock);
        mLookAgain = true;
    }
    mWakeUp.notify_all();
}

void N2DGraphics::WakeThread()
{
    // Through the lock: a flag raised between the thread's look and its wait is not missed.
    { const std::lock_guard<std::mutex> hold(mWakeLock); }
    mWakeUp.notify_all();
}

// Unlike a redraw request, mHalt also ends the pacing wait in WaitForNextPass, so a stop need not
// sit out the rest of POLL_MS.
void N2DGraphics::WakeForStop()
{
    {
        const std::lock_guard<std::mutex> hold(mWakeLock);
        mHalt = true;
    }
    mWakeUp.notify_all();
}

void N2DGraphics::Resume()
{
    // mHalt stays set after a stop, and a thread started with it still set would leave Execute
    // after a single poll. So it is cleared after Stop and before the new start.
    Stop();
    {
        const std::lock_guard<std::mutex> hold(mWakeLock);
        mHalt = false;
    }
    NThreadNew::Resume();
}

void N2DGraphics::UpdateObserver(NObservable* source, void*)
{
    // Turning the outline the other way round moves everything but the grid.
    if (source == mSettings->GetViewType()) {
        RequestRedraw();
        return;
    }
    // Changes that come while the job data is not ready are dropped without a trace. They are made
    // up for when JobDataReady turns true, which asks for a full redraw.
    if (mTray == nullptr || !mTray->JobDataReady.GetValue()) {
        return;
    }
    NJob::NEye& eye = Eye();
    NJob::NLens& lens = Lens();
    uint32_t bits = 0;
    if (source == &mTray->JobDataReady) {
        bits = FULL_REDRAW;
    } else if (source == &eye.mEdgeStyle.Type || source == &lens.UserBoxSize || source == &lens.UserCircSize ||
               source == &lens.Diameter || source == &lens.BlankToBlockX || source == &lens.BlankToBlockY ||
               source == &lens.EdgeShape.C) {
        // These values go into the planned outline, its colour or the blank circle stored with it,
        // so PlanShape has to run again.
        bits = SHAPE_BIT;
    } else if (source == &mTray->Frame.mDrillFeatureMgr || source == &eye.Drill.SelectedIndex ||
               source == &lens.Type || source == &lens.SEGWIDTH || source == &mSettings->BlockGeoemtric) {
        // The features are read afresh in each Render, so this bit needs no planning step: it only
        // makes the mask non-zero, and the kept outline is drawn again as it is.
        bits = FEATURE_BIT;
    }
    mChangeMask.fetch_or(bits);
    mPending.store(true);
    WakeThread();
}

void N2DGraphics::Execute()
{
    // Each start of the thread gets a new first due time, rather than one left from an earlier
    // run.
    mDueSet = false;
    while (!mStop.load()) {
        Poll(NThread::GetTickMs());
        if (!WaitForNextPass(std::chrono::steady_clock::now())) {
            break;
        }
    }
}

// Waits in two steps: first until there is something to do, then until POLL_MS after the last poll
// ended. Returns false when the thread is to end. A flag raised during the second step is not
// lost, since the next poll reads it.
bool N2DGraphics::WaitForNextPass(std::chrono::steady_clock::time_point lastPass)
{
    std::unique_lock<std::mutex> hold(mWakeLock);
    const auto woken = [this] { return mHalt || mLookAgain || mPending.load(); };
    if (mHoldsCanvas.load()) {
        // Only this thread draws, so the canvas and its drawing time stay as read here.
        const int64_t leftMs = std::max<int64_t>(0, mDrawnAtMs + CANVAS_KEEP_MS - NThread::GetTickMs());
        // With a canvas in hand the wait must end by itself when the keeping time is over, because
        // no change may ever come to wake the thread. Poll then drops the canvas, and later waits
        // have no time limit.
        mWakeUp.wait_for(hold, std::chrono::milliseconds(leftMs), woken);
    } else {
        mWakeUp.wait(hold, woken);
    }
    // Cleared before the pacing wait: a LookAgain that arrives during that wait stays set and
    // brings one more poll.
    mLookAgain = false;
    // Redraws stay one per POLL_MS however fast the changes come.
    mWakeUp.wait_until(hold, lastPass + std::chrono::milliseconds(POLL_MS), [this] { return mHalt; });
    return !mHalt;
}

// One look at the flag at the given tick: draws if a change is pending and due, and otherwise,
// with nothing pending, drops the canvas once it has been idle for CANVAS_KEEP_MS.
void N2DGraphics::Poll(int64_t nowMs)
{
    if (!mDueSet) {
        mDueMs = nowMs + 100;
        mDueSet = true;
    }
    if (!mPending.load()) {
        if (mHoldsCanvas.load() && nowMs - mDrawnAtMs >= CANVAS_KEEP_MS) {
            // Another picture may have taken the spare since: then it is its to drop.
            NPictureCanvas::DropSpare(this);
            mHoldsCanvas.store(false);
        }
        return;
    }
    if (nowMs > mDueMs) {
        // Draws only when the tick is strictly past the due time. After a redraw at 1000 the due
        // time is 1150; a change polled at 1050 moves it back to 1000, so the next later poll
        // draws it.
        try {
            HandleRedraw();
        } catch (...) {
            // One bad redraw must not end the pictures: it is logged, and the next
            // change draws everything again from a clean canvas.
            const NUtils::NWException error = NThread::TranslateCurrentException(GetName());
            mFailedRedraws.fetch_add(1);
            mChangeMask.fetch_or(FULL_REDRAW);
            NLog::Log(GetName(), NLog::LOG_UI, NLog::LOG_LEVEL_1, "Redraw failed: %s", error.ToString().c_str());
        }
        // Set after a failed redraw too, so that a failure is paced like a success and the canvas
        // time starts anew.
        mDueMs = nowMs + 150;
        mDrawnAtMs = nowMs;
        // A change came in while the picture was being drawn. Moving the due time into the past
        // lets the next poll draw it instead of leaving it until 150 ms have gone by.
        if (mPending.load()) {
            std::cout << "Redraw tick ahead of draw tick, reset timers " << std::endl;
            mDueMs = nowMs - 50;
        }
    } else if (mDueMs > nowMs) {
        std::cout << "Redraw tick ahead of draw tick, reset timers " << std::endl;
        mDueMs = nowMs - 50;
    }
}

// Takes all changes gathered so far and turns them into one picture, published while the redraw
// semaphore is held. If anything throws, the bits go back into the mask and the error goes on to
// Poll, which logs it; the published text stays the last good one.
void N2DGraphics::HandleRedraw()
{
    const int64_t t0 = NThread::GetTickMs();
    {
        const NRedrawHold hold(mRedrawSema);
        // The flag goes down before the mask is taken: a change that comes between the
        // two raises it again, so its bits are not left in the mask with no redraw due.
        mPending.store(false);
        const uint32_t mask = mChangeMask.exchange(0);
        try {
            // The background bit is tested first and covers the shape bit, since it plans the
            // outline from nothing. Planning comes before Render, which draws from the strokes and
            // points that PlanShape leaves behind.
            if ((mask & BACKGROUND_BIT) != 0) {
                ForgetOutline();
                PlanShape(false);
            } else if ((mask & SHAPE_BIT) != 0) {
                PlanShape(true);
            }
            // The same picture is not drawn and encoded again: a notification that
            // changed nothing republishes the text of the last one.
            if (mask != 0 || mLastText.empty()) {
                Render();
            }
            EncodedImageData.SetValue(mLastText);
        } catch (...) {
            // What was drawn so far is unknown: the next redraw starts from scratch.
            mChangeMask.fetch_or(mask | FULL_REDRAW);
            throw;
        }
    }
    std::cout << (NThread::GetTickMs() - t0) << " N2DGraphics::HandleRedraw" << std::endl;
}

// These belong together and must be emptied together: mDrawnPoints equals the length of both
// lists, and each stroke counts points from the start of mKeptPoints.
void N2DGraphics::ForgetOutline()
{
    mDrawnPoints = 0;
    mKeptPoints.clear();
    mKeptAngles.clear();
    mStrokes.clear();
}

// Has to come first in a picture, as it covers whatever a reused canvas still shows. The eye
// letter is left out on a blocking machine.
void N2DGraphics::DrawBackground(cv::Mat& canvas) const
{
    PaintGridOnWhite(canvas, mScale, Fourth());
    if (mSettings->GetMachineType() != NConfig::MACHINE_BLOCKING) {
        // The letter's lower left corner lies this far left of and below the centre. On a 900 x
        // 600 canvas with mScale 20, L starts at (430, 320) and R at (420, 330).
        const double d = mEye == LEFT_EYE ? mScale : 1.5 * mScale;
        const cv::Point origin(static_cast<int>(canvas.cols / 2 - d), static_cast<int>(canvas.rows / 2 + d));
        cv::putText(canvas, mEye == LEFT_EYE ? "L" : "R", origin, cv::FONT_HERSHEY_SIMPLEX, LETTER_SCALE,
                    NScalarColorDefines::Letter(Fourth()), LETTER_THICKNESS, LINE_8);
    }
}

// From polar lens coordinates to a canvas pixel. The y part is subtracted because image rows grow
// downwards; the patient view mirrors x alone. On a 900 x 600 canvas with mScale 20, the point r =
// 10, a = 0 lands at (650, 300), and at (250, 300) in the patient view.
cv::Point N2DGraphics::ToPixel(double r, double a) const
{
    double dx = mScale * r * std::cos(a);
    if (mSettings->IsPatientView()) {
        dx = -dx;
    }
    const double x = mCanvas.width / 2 + dx;
    const double y = mCanvas.height / 2 - mScale * r * std::sin(a);
    return Rounded(static_cast<float>(x), static_cast<float>(y));
}

// Turns the current outline into one more stroke for DrawOutline, without drawing anything itself.
// With direct set, the stroke may be added to those of a trace in progress; without it, the old
// ones are forgotten.
void N2DGraphics::PlanShape(bool direct)
{
    NJob::NLens& lens = Lens();
    // The cycle traces and the pages empty this outline while it is drawn here.
    const std::vector<NJob::NShape::NPolar> polar = lens.EdgeShape.GetPolarPoints();
    const int64_t count = static_cast<int64_t>(polar.size());

    std::vector<double> angles;
    std::vector<cv::Point> points;
    angles.reserve(polar.size());
    points.reserve(polar.size());
    for (const NJob::NShape::NPolar& point : polar) {
        angles.push_back(point.A);
        points.push_back(ToPixel(point.R, point.A));
    }

    // Only an outline that grows from what is drawn is drawn over the old lines (the
    // trace in progress); any other change, a shorter or another outline, starts again
    // on the background.
    const bool grows = direct && count > mDrawnPoints && mDrawnPoints > 0 &&
                       static_cast<size_t>(mDrawnPoints) == mKeptPoints.size() &&
                       std::equal(mKeptPoints.begin(), mKeptPoints.end(), points.begin());
    if (!grows) {
        ForgetOutline();
    }

    NOutlineStroke stroke;
    const double fourth = Fourth();
    if (mSettings->GetMachineType() == NConfig::MACHINE_BLANK && lens.Diameter.GetValue() > 0.0) {
        // The canvas centre stands for the block, so the blank's centre lies at the opposite of
        // the blank-to-block offset. With mScale 20 and an x offset of 2 it is 40 pixels left of
        // the centre, or 40 to the right in the patient view. A diameter of 70 gives a radius of
        // 700 pixels.
        double dx = lens.BlankToBlockX.GetValue() * mScale;
        if (mSettings->IsPatientView()) {
            dx = -dx;
        }
        stroke.blank = true;
        stroke.blankCentre = Rounded(static_cast<float>(mCanvas.width / 2 - dx),
                                     static_cast<float>(mCanvas.height / 2 - lens.BlankToBlockY.GetValue() * mScale));
        stroke.blankRadius = static_cast<int>(lens.Diameter.GetValue() * 0.5 * mScale);
    }

    // After ForgetOutline mDrawnPoints is 0 and the whole outline is copied; when the outline
    // grows, only the new tail is appended.
    mKeptPoints.insert(mKeptPoints.end(), points.begin() + mDrawnPoints, points.end());
    mKeptAngles.insert(mKeptAngles.end(), angles.begin() + mDrawnPoints, angles.end());
    mDrawnPoints = count;
    // The stroke stores how many points it covers, not the points, and always starts at the first
    // one. An empty outline gives a count of 0, but such a stroke may still carry the blank
    // circle.
    stroke.count = mKeptPoints.size();
    stroke.closed = IsCompleteOutline(mKeptAngles);
    stroke.colour = NScalarColorDefines::GetFrameColor(Eye().mEdgeStyle.Type.GetId(), fourth);
    mStrokes.push_back(stroke);

    // The sizes come from the copy drawn here. Recalculating the outline itself would
    // write the job from this thread and announce its sizes here, into the observers of
    // the tray and the pages, beside the cycle that traces it: the outline's writer
    // recalculates it.
    const NOutlineSizes sizes = SizesOf(polar);
    char text[128];
    std::snprintf(text, sizeof text, "A: %.1f B: %.1f C: %.1f", sizes.width, sizes.height, sizes.perimeter);
    // ABCSize is not among the observed sources, so setting it from the drawing thread does not
    // bring on another redraw of this picture.
    lens.ABCSize.SetValue(text);
}

// Replays the strokes in the order they were planned. A later, longer stroke thus runs over the
// earlier ones with its own colour, and closes the line only if its points went all the way round.
void N2DGraphics::DrawOutline(cv::Mat& canvas) const
{
    const cv::Scalar blank = NScalarColorDefines::Blank(Fourth());
    const cv::Point* points = mKeptPoints.data();
    for (const NOutlineStroke& stroke : mStrokes) {
        if (stroke.blank) {
            cv::circle(canvas, stroke.blankCentre, stroke.blankRadius, blank, FEATURE_THICKNESS, LINE_8);
        }
        if (stroke.count > 0) {
            const int count = static_cast<int>(stroke.count);
            cv::polylines(canvas, &points, &count, 1, stroke.closed, stroke.colour, OUTLINE_THICKNESS, LINE_AA);
        }
    }
}

// Draws from back to front: grid and letter, outline, then features. The full-size canvas is
// needed only inside the inner block; encoding works on the reduced image, after the canvas has
// been given back.
void N2DGraphics::Render()
{
    cv::Mat output;
    {
        const NPictureCanvas::Turn turn;
        std::unique_ptr<NPictureCanvas> memory =
            NPictureCanvas::Take(turn, mCanvas, mTransparent ? CV_8UC4 : CV_8UC3);
        // Every pixel is painted again: the grid covers the whole canvas.
        cv::Mat& canvas = memory->Image();
        DrawBackground(canvas);
        DrawOutline(canvas);
        DrawFeatures(canvas);
        output = ReduceArea(canvas, mDrawingScale);
        NPictureCanvas::GiveBack(turn, std::move(memory), this);
        // Tells Poll that there may be a canvas to drop later. Another picture can take the spare
        // meanwhile, so this flag is a hint, and HoldsCanvas asks the canvas store instead.
        mHoldsCanvas.store(true);
    }
    mLastText = NPngText::Encode(output);
    mEncodedPictures.fetch_add(1);
    // This lock guards mOutput alone, against GetOutputImage on other threads. Each Render makes a
    // new output image, so assigning it does not write into pixels handed out before.
    const std::lock_guard<std::mutex> hold(mOutputLock);
    mOutput = output;
}

bool N2DGraphics::HoldsCanvas() const
{
    return NPictureCanvas::SpareOf(this);
}

// Tells whether the points go once round, so that the line may be closed. The gap left to a full
// turn may be at most twice the mean step: 36 points 10 degrees apart sweep 350, leaving 10, and
// count as closed; 34 points leave 30 and stay open. Steps keep their sign, so going back cancels
// out, either direction works, and more than one full turn does not count as complete.
bool N2DGraphics::IsCompleteOutline(const std::vector<double>& angles)
{
    if (angles.size() < 3) {
        return false;
    }
    double swept = 0.0;
    for (size_t i = 1; i < angles.size(); ++i) {
        swept += Wrapped(angles[i] - angles[i - 1]);
    }
    const double meanStep = std::fabs(swept) / static_cast<double>(angles.size() - 1);
    const double gap = TWO_PI - std::fabs(swept);
    return gap >= -1e-9 && gap <= 2.0 * meanStep + 1e-9;
}

void N2DGraphics::DrawFeatures(cv::Mat& canvas)
{
    NJob::NEye& eye = Eye();
    NEdgeProfile::NLensProfileDrill profile;
    profile.SetEye(&eye);
    profile.SetLens(&Lens());
    const double fourth = Fourth();
    const bool mirror = mSettings->IsPatientView();
    const int selected = eye.Drill.SelectedIndex.GetValue();
    const float cx = static_cast<float>(canvas.cols / 2);
    const float cy = static_cast<float>(canvas.rows / 2);
    for (int i = 0; i < eye.Drill.GetNumFeatures(); ++i) {
        std::vector<NEdgeProfile::NLensProfileReference> front;
        std::vector<NEdgeProfile::NLensProfileReference> back;
        profile.GetEdgeProfile(i, &front, &back);
        std::vector<cv::Point> polygon;
        // Starts at 1: the first reference of the profile does not become a corner. A profile with
        // no or just one reference thus gives an empty polygon, which is skipped below.
        for (size_t k = 1; k < front.size(); ++k) {
            const double r = front[k].R.GetValue();
            const double a = front[k].A.GetValue();
            double dx = mScale * r * std::cos(a);
            if (mirror) {
                dx = -dx;
            }
            polygon.push_back(Rounded(static_cast<float>(dx) + cx, static_cast<float>(-mScale * r * std::sin(a)) + cy));
        }
        if (polygon.empty()) {
            continue;
        }
        const std::vector<std::vector<cv::Point>> polygons{polygon};
        // The selected feature differs only in its fill; the border drawn after it has the
        // ordinary feature colour. A selected index that matches no feature highlights none.
        cv::fillPoly(canvas, polygons,
                     i == selected ? NScalarColorDefines::SelectedFeature(fourth) : NScalarColorDefines::Feature(fourth),
                     LINE_8);
        cv::polylines(canvas, polygons, true, NScalarColorDefines::Feature(fourth), FEATURE_THICKNESS, LINE_8);
    }
    if (mSettings->GetMachineType() == NConfig::MACHINE_BLOCKING) {
        DrawBlockingFeatures(canvas);
    }
}

void N2DGraphics::DrawGridLines(cv::Mat& image)
{
    DrawGrid(image, mScale, Fourth());
}

// Replaces the whole image by the grid. After a miss in GridRowsFor the image already shows it,
// and the copy writes the same bytes again. Copying row by row leaves any padding between rows
// alone.
void N2DGraphics::PaintGridOnWhite(cv::Mat& image, double spacing, double fourth)
{
    if (image.empty()) {
        return;
    }
    const std::shared_ptr<const NGridRows> grid = GridRowsFor(image, spacing, fourth);
    const size_t bytes = image.elemSize() * static_cast<size_t>(image.cols);
    for (int y = 0; y < image.rows; ++y) {
        std::memcpy(image.ptr(y), grid->distinct.ptr(grid->rowOf[static_cast<size_t>(y)]), bytes);
    }
}

cv::Mat N2DGraphics::ReduceArea(const cv::Mat& canvas, int factor)
{
    const cv::Size size(canvas.cols / factor, canvas.rows / factor);
    // The fast path needs squares that fill the canvas exactly. A width of 1000 with factor 3
    // gives 333 columns, which cover only 999, so such a canvas goes to OpenCV's area
    // interpolation, as do other factors, depths and channel counts.
    const bool whole = size.width * factor == canvas.cols && size.height * factor == canvas.rows;
    const int channels = canvas.channels();
    if ((factor != 3 && factor != 4) || (channels != 3 && channels != 4) || !whole || canvas.depth() != CV_8U ||
        size.area() == 0) {
        cv::Mat output;
        cv::resize(canvas, output, size, 0, 0, cv::INTER_AREA);
        return output;
    }
    cv::Mat output(size, canvas.type());
    // Factor and channel count are template arguments, so the four supported pairs are chosen here
    // at run time and each gets loops with fixed lengths.
    if (factor == 3) {
        channels == 3 ? ReduceSquares<3, 3>(canvas, output) : ReduceSquares<3, 4>(canvas, output);
    } else {
        channels == 3 ? ReduceSquares<4, 3>(canvas, output) : ReduceSquares<4, 4>(canvas, output);
    }
    return output;
}

// Draws lines from the centre outwards in all four directions, over what the image already shows.
// The spacing must be above 0, or the loops would never reach the edge. With 100 columns and a
// spacing of 20, the vertical lines stand at 50, 70, 90 and at 30, 10.
void N2DGraphics::DrawGrid(cv::Mat& image, double spacing, double fourth)
{
    const cv::Scalar colour = NScalarColorDefines::Grid(fourth);
    const auto thickness = [](int count) { return count == 0 ? 3 : (count % 10 == 0 ? 2 : 1); };
    const double cx = image.cols / 2;
    const double cy = image.rows / 2;
    for (int k = 0; cx + k * spacing < image.cols; ++k) {
        const int x = cvRound(static_cast<float>(cx + k * spacing));
        cv::line(image, {x, 0}, {x, image.rows}, colour, thickness(k), LINE_AA);
    }
    for (int k = 0; cx - k * spacing >= 0; ++k) {
        const int x = cvRound(static_cast<float>(cx - k * spacing));
        cv::line(image, {x, 0}, {x, image.rows}, colour, thickness(k), LINE_AA);
    }
    for (int k = 0; cy + k * spacing < image.rows; ++k) {
        const int y = cvRound(static_cast<float>(cy + k * spacing));
        cv::line(image, {0, y}, {image.cols, y}, colour, thickness(k), LINE_AA);
    }
    for (int k = 0; cy - k * spacing >= 0; ++k) {
        const int y = cvRound(static_cast<float>(cy - k * spacing));
        cv::line(image, {0, y}, {image.cols, y}, colour, thickness(k), LINE_AA);
    }
}

// The ends are rounded to pixels only here, so the patterns can work out their corners in float
// without adding up rounding errors.
void N2DGraphics::Line(cv::Mat& image, float x1, float y1, float x2, float y2) const
{
    cv::line(image, Rounded(x1, y1), Rounded(x2, y2), NScalarColorDefines::Feature(Fourth()), FEATURE_THICKNESS,
             LINE_8);
}

// Half the segment width in lens units, not yet multiplied by mScale. A width of 28 gives 14; a
// width of exactly 0 gives the default of 12.5.
double N2DGraphics::HalfSegment() const
{
    const double width = Lens().SEGWIDTH.GetValue();
    return width == 0.0 ? DEFAULT_HALF_SEGMENT : width / 2.0;
}

// Outlines a cross with a channel 1 unit wide: its arms reach 20.5 units to the sides and 10.5 up
// and down. The lines stop half a unit from the axes, which leaves the crossing open.
void N2DGraphics::DrawBlockPatternA(cv::Mat& image, cv::Point_<float> c)
{
    const float m = static_cast<float>(mScale);
    Line(image, c.x + 0.5f * m, c.y - 0.5f * m, c.x + 20.5f * m, c.y - 0.5f * m);
    Line(image, c.x - 0.5f * m, c.y - 0.5f * m, c.x - 20.5f * m, c.y - 0.5f * m);
    Line(image, c.x + 0.5f * m, c.y + 0.5f * m, c.x + 20.5f * m, c.y + 0.5f * m);
    Line(image, c.x - 0.5f * m, c.y + 0.5f * m, c.x - 20.5f * m, c.y + 0.5f * m);
    Line(image, c.x + 0.5f * m, c.y - 0.5f * m, c.x + 0.5f * m, c.y - 10.5f * m);
    Line(image, c.x - 0.5f * m, c.y - 0.5f * m, c.x - 0.5f * m, c.y - 10.5f * m);
    Line(image, c.x + 0.5f * m, c.y + 0.5f * m, c.x + 0.5f * m, c.y + 10.5f * m);
    Line(image, c.x - 0.5f * m, c.y + 0.5f * m, c.x - 0.5f * m, c.y + 10.5f * m);
}

// A bar 1 unit high and as wide as the segment, with two legs of 12.5 units going down from its
// lower edge. Down is towards larger y, and the bottom stays open.
void N2DGraphics::DrawBlockPatternB(cv::Mat& image, cv::Point_<float> c)
{
    const float m = static_cast<float>(mScale);
    const float h = static_cast<float>(HalfSegment()) * m;
    Line(image, c.x - h, c.y - 0.5f * m, c.x + h, c.y - 0.5f * m);
    Line(image, c.x - h, c.y + 0.5f * m, c.x + h, c.y + 0.5f * m);
    Line(image, c.x - h, c.y + 0.5f * m, c.x - h, c.y + 0.5f * m + 12.5f * m);
    Line(image, c.x + h, c.y + 0.5f * m, c.x + h, c.y + 0.5f * m + 12.5f * m);
}

// Like pattern B but with a single top line through the centre, and legs of 18.75 units.
void N2DGraphics::DrawBlockPatternC(cv::Mat& image, cv::Point_<float> c)
{
    const float m = static_cast<float>(mScale);
    const float h = static_cast<float>(HalfSegment()) * m;
    Line(image, c.x - h, c.y, c.x + h, c.y);
    Line(image, c.x - h, c.y, c.x - h, c.y + 18.75f * m);
    Line(image, c.x + h, c.y, c.x + h, c.y + 18.75f * m);
}

void N2DGraphics::DrawBlockPatternD(cv::Mat& image, cv::Point_<float> c)
{
    const float m = static_cast<float>(mScale);
    Line(image, c.x - 7.5f * m, c.y, c.x + 7.5f * m, c.y);
    Line(image, c.x, c.y - 7.5f * m, c.x, c.y + 7.5f * m);
}

// The order matters: the filled white disc of radius 1 covers the middle of the diagonal cross, so
// only its outer ends show, and the rim is drawn last on top of the disc. It also hides whatever
// lay there before, which is why the block pattern is drawn first where both share a place.
void N2DGraphics::DrawCircleAndCross(cv::Mat& image, cv::Point_<float> c)
{
    const float m = static_cast<float>(mScale);
    Line(image, c.x - 2 * m, c.y - 2 * m, c.x + 2 * m, c.y + 2 * m);
    Line(image, c.x - 2 * m, c.y + 2 * m, c.x + 2 * m, c.y - 2 * m);
    const cv::Point centre = Rounded(c.x, c.y);
    const int radius = static_cast<int>(mScale);
    cv::circle(image, centre, radius, NScalarColorDefines::WHITE_CLEAR, cv::FILLED, LINE_8);
    cv::circle(image, centre, radius, NScalarColorDefines::Feature(Fourth()), FEATURE_THICKNESS, LINE_8);
}

// Chooses a block pattern from the lens type and marks the centre with circle and cross. In the
// geometric setting that mark moves to the blank's centre for patterns A, B and C, while the
// pattern itself stays at the canvas centre.
void N2DGraphics::DrawBlockingFeatures(cv::Mat& image)
{
    std::cout << "Redraw Blocking Overlay " << std::endl;
    NJob::NLens& lens = Lens();
    const cv::Point_<float> c(static_cast<float>(image.cols / 2), static_cast<float>(image.rows / 2));
    double dx = lens.BlankToBlockX.GetValue() * mScale;
    if (mSettings->IsPatientView()) {
        dx = -dx;
    }
    const float dy = static_cast<float>(lens.BlankToBlockY.GetValue() * mScale);
    const cv::Point_<float> offset(c.x - static_cast<float>(dx), c.y - dy);
    const bool geometric = mSettings->IsBlockGeometric();
    const int t = lens.Type.GetValue();
    const int main = t & TYPE_MASK;

    char pattern = 0;
    // The options outrank the main type, and OPTION_EX outranks OPTION_RD. Type 0x2002 has main
    // type 2, which alone would give B, but OPTION_EX makes it A. Type 0x800001 gives D, while
    // plain 1 gives A.
    if ((t & OPTION_EX) != 0) {
        pattern = 'A';
    } else if ((t & OPTION_RD) != 0) {
        pattern = 'C';
    } else if (main == TYPE_BI || main == TYPE_TR || main == TYPE_QD) {
        pattern = 'B';
    } else if (main == TYPE_PR || main == TYPE_NV || (main == TYPE_SV && (t & OPTION_FF) != 0)) {
        pattern = 'D';
    } else if (main == TYPE_SV) {
        pattern = 'A';
    }

    // A type without a rule, such as main type 6 with no option, is shown as pattern A with the
    // mark at the canvas centre, whatever the geometric setting says.
    if (pattern == 0) {
        DrawBlockPatternA(image, c);
        DrawCircleAndCross(image, c);
        return;
    }
    std::cout << "Draw Block Pattern " << pattern << (geometric ? "2" : "1") << std::endl;
    if (pattern == 'D') {
        DrawCircleAndCross(image, c);
        if (geometric) {
            DrawBlockPatternD(image, c);
            return;
        }
        // Outside the geometric setting three crosses are drawn: the middle one shifted by the
        // vertical blank offset alone, the other two 17 units to either side at the height of the
        // canvas centre.
        DrawBlockPatternD(image, {c.x, c.y - dy});
        DrawBlockPatternD(image, {c.x - 17 * static_cast<float>(mScale), c.y});
        DrawBlockPatternD(image, {c.x + 17 * static_cast<float>(mScale), c.y});
        return;
    }
    if (pattern == 'A') {
        DrawBlockPatternA(image, c);
    } else if (pattern == 'B') {
        DrawBlockPatternB(image, c);
    } else {
        DrawBlockPatternC(image, c);
    }
    DrawCircleAndCross(image, geometric ? offset : c);
}

// Returns a deep copy: copying a cv::Mat plainly would share its pixels with the caller. Before
// the first finished picture the result is empty.
cv::Mat N2DGraphics::GetOutputImage() const
{
    const std::lock_guard<std::mutex> hold(mOutputLock);
    return mOutput.clone();
}
