#pragma once

#include "params/NUIStringParam.h"
#include "utils/NObserver.h"
#include "utils/NSemaphore.h"
#include "utils/NThreadNew.h"

#include <opencv2/core.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class NConfig;
class NObservable;

namespace NJob {
class NEye;
class NLens;
class NTray;
} // namespace NJob

// The live picture of one eye's lens: the outline on a millimetre grid, the drill
// features, the eye letter and, by machine kind, the blank or the blocking overlay.
// Job changes only mark what has to be drawn again; the renderer's own thread draws the
// layers (background, shape, features) on a canvas DrawingScale times the published size,
// reduces it and publishes it as "png64." text in EncodedImageData. The canvas is taken
// when a picture is drawn, one picture of the process at a time, kept as the process's
// spare and given back once nothing was drawn for CANVAS_KEEP_MS: an idle renderer holds
// only its output.
class N2DGraphics final : public NObserver, public NThreadNew {
public:
    static constexpr int RIGHT_EYE = 82; // 'R'
    static constexpr int LEFT_EYE = 76;  // 'L'
    static constexpr uint32_t BACKGROUND_BIT = 1;
    static constexpr uint32_t SHAPE_BIT = 2;
    static constexpr uint32_t FEATURE_BIT = 4;
    static constexpr uint32_t FULL_REDRAW = 0xFFFFF;
    static constexpr int POLL_MS = 20;
    // A trace redraws every few hundred milliseconds on the same canvas; a renderer that
    // drew nothing for this long gives its canvas back.
    static constexpr int64_t CANVAS_KEEP_MS = 1000;

    // Neither the tray nor the settings are owned; both outlive the renderer. The
    // thread is not started here: the owner calls Resume(), then RequestRedraw().
    N2DGraphics(NJob::NTray* tray, int eye, NConfig* settings);
    N2DGraphics(const N2DGraphics&) = delete;
    N2DGraphics& operator=(const N2DGraphics&) = delete;

    // Any thread: everything is drawn again at the next poll, whatever "JobDataReady" says.
    void RequestRedraw();
    // Any thread: turns a change of an observed job value into the layers to redraw.
    void UpdateObserver(NObservable* source, void* hint) override;

    // Stops a running thread (waking it from its wait) and starts it anew.
    void Resume();
    // Any thread: the renderer's thread looks at the tick again now. A clock moved by
    // hand needs it: no real wait brings a hand-moved tick nearer its deadline.
    void LookAgain();

    // Passes while a redraw waits come POLL_MS apart; an idle thread sleeps until a
    // change is signalled, its canvas is due to go, or it is stopped.
    void Execute() override;
    // One pass of the thread's loop at the tick nowMs: redraws when a redraw is pending
    // and due, and gives the canvas back once no redraw came for CANVAS_KEEP_MS. The
    // thread calls it; a test can call it instead.
    void Poll(int64_t nowMs);
    // One redraw on the caller's thread: the layers the change mask names, then the
    // published picture. An exception leaves it with the semaphore released.
    void HandleRedraw();

    void DrawGridLines(cv::Mat& image);
    // The grid rule of every lens picture: one line per spacing pixels from the
    // centre out, 3 pixels thick at the centre, 2 at every tenth line, 1 otherwise.
    static void DrawGrid(cv::Mat& image, double spacing, double fourth);
    // The image filled with white and the grid drawn on it, pixel for pixel as DrawGrid
    // draws it on white. The grid of a size, spacing and colour is drawn once and kept
    // as its few distinct rows; every further picture copies them.
    static void PaintGridOnWhite(cv::Mat& image, double spacing, double fourth);
    // The canvas reduced by an integer factor, each pixel the mean of its factor x factor
    // square rounded half to even: what cv::resize with INTER_AREA gives, in a quarter
    // of its time for the factors 3 and 4 of 8-bit pictures; others go to cv::resize.
    static cv::Mat ReduceArea(const cv::Mat& canvas, int factor);
    // Whether an outline goes all the way round: its points turn about the centre
    // with a gap back to the first point of no more than two mean steps.
    static bool IsCompleteOutline(const std::vector<double>& angles);
    void DrawBlockPatternA(cv::Mat& image, cv::Point_<float> centre);
    void DrawBlockPatternB(cv::Mat& image, cv::Point_<float> centre);
    void DrawBlockPatternC(cv::Mat& image, cv::Point_<float> centre);
    void DrawBlockPatternD(cv::Mat& image, cv::Point_<float> centre);
    void DrawCircleAndCross(cv::Mat& image, cv::Point_<float> centre);
    void DrawBlockingFeatures(cv::Mat& image);

    int GetEye() const { return mEye; }
    // Canvas pixels per millimetre.
    double GetPixelScale() const { return mScale; }
    bool IsRedrawPending() const { return mPending.load(); }
    // A copy of the last published picture (empty before the first redraw).
    cv::Mat GetOutputImage() const;
    // Redraws that ended in an exception, since construction.
    int GetFailedRedraws() const { return mFailedRedraws.load(); }
    // Pictures encoded as PNG since construction: one per redraw that changed something.
    int GetEncodedPictures() const { return mEncodedPictures.load(); }
    // Whether the full-size canvas this renderer drew on last is kept for its next
    // redraw (no other picture took it since).
    bool HoldsCanvas() const;

    // The published picture: "png64." and the Base64 text of its PNG file. Its
    // observers run on the redrawing thread.
    NUIStringParam EncodedImageData;

private:
    // One drawing of the outline on the shape layer: the blank circle when there is
    // one, then the polyline of the first count kept points. A trace in progress draws
    // each longer outline over the ones before; the strokes since the last background
    // give that layer again at every redraw, so no canvas is kept between redraws.
    struct NOutlineStroke {
        bool blank = false;
        cv::Point blankCentre;
        int blankRadius = 0;
        size_t count = 0;
        bool closed = false;
        cv::Scalar colour;
    };

    // Wakes the thread to look at the pending flag, the tick and the stop again.
    void WakeThread();
    void WakeForStop() override;
    // Once the thread has ended: its spare canvas and its observations go.
    void LetGo();
    // After a pass at lastPass: waits for the next one; false once stopped.
    bool WaitForNextPass(std::chrono::steady_clock::time_point lastPass);
    void ForgetOutline();
    void PlanShape(bool direct);
    void Render();
    void DrawBackground(cv::Mat& canvas) const;
    void DrawOutline(cv::Mat& canvas) const;
    void DrawFeatures(cv::Mat& canvas);
    cv::Point ToPixel(double r, double a) const;
    void Line(cv::Mat& image, float x1, float y1, float x2, float y2) const;
    // Half the segment width in mm, or the 25 mm bar's half when the lens has none.
    double HalfSegment() const;
    std::vector<NObservable*> ObservedSources();
    NJob::NEye& Eye() const;
    NJob::NLens& Lens() const;
    double Fourth() const { return mTransparent ? 255.0 : 0.0; }

    NConfig* mSettings;
    NJob::NTray* mTray;
    const int mEye;
    const bool mTransparent;
    const int mDrawingScale;
    const double mScale;
    const cv::Size mCanvas;
    std::vector<NObservable*> mObserved;

    // Drawing state: only under mRedrawSema. The canvas itself lives only while a
    // redraw draws it.
    NSemaphore mRedrawSema;
    int64_t mDrawnPoints = 0;
    std::vector<cv::Point> mKeptPoints;
    std::vector<double> mKeptAngles;
    std::vector<NOutlineStroke> mStrokes;
    std::string mLastText;
    // The canvas this renderer gave back is due to be dropped at its time.
    std::atomic<bool> mHoldsCanvas{false};

    // The published picture, read by any thread.
    mutable std::mutex mOutputLock;
    cv::Mat mOutput;

    // The thread's wait. Signalling takes the lock only to hand the wake-up over, never
    // while a redraw draws.
    std::mutex mWakeLock;
    std::condition_variable mWakeUp;
    bool mHalt = false;
    bool mLookAgain = false;

    std::atomic<uint32_t> mChangeMask{0};
    std::atomic<bool> mPending{false};
    std::atomic<int> mFailedRedraws{0};
    std::atomic<int> mEncodedPictures{0};
    // Only the renderer's thread (or a test in its place) touches the due time.
    int64_t mDueMs = 0;
    bool mDueSet = false;
    int64_t mDrawnAtMs = 0;
    NWorker mWorker{*this, [this] { LetGo(); }};
};
