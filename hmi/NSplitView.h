#pragma once

#include "params/NUIStringParam.h"
#include "utils/NObserver.h"
#include "utils/NSemaphore.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class NConfig;
class NObservable;

namespace NJob {
class NTray;
}

// One picture of the whole job: both lens outlines side by side, at their real
// distance when the bridge is known, with the drill features and the letters "R" and
// "L", on the millimetre grid of the lens pictures. It redraws on the thread that
// changed the job, keeps the half-size picture as its output image and publishes it as
// "png64." text in EncodedImageData.
class NSplitView : public NObserver {
public:
    static constexpr const char* IMAGE_FILE = "Image.png";

    // Neither the tray nor the settings are owned; both outlive the split view.
    // imageFile is rewritten with the full-size picture at every redraw; an empty
    // name writes no file.
    NSplitView(NJob::NTray* tray, NConfig* settings, std::string imageFile = IMAGE_FILE);
    NSplitView(const NSplitView&) = delete;
    NSplitView& operator=(const NSplitView&) = delete;
    ~NSplitView() override;

    // Redraws on the notifying thread while "JobDataReady" is true.
    void UpdateObserver(NObservable* source, void* hint) override;
    // One full redraw, whatever "JobDataReady" says.
    void RedrawFeatures();

    void DrawLensSide(cv::Mat& image, cv::Point_<int> centre, int eye);
    void DrawLensEdge(cv::Mat& image, cv::Point_<int> centre, int eye);

    // Pixels per millimetre of the full-size picture.
    double GetPixelScale() const { return mScale; }
    // Columns and rows of the full-size picture.
    cv::Size GetCanvasSize() const { return mCanvas; }
    // Copies of the last output image, whole or the part of it inside area (empty when
    // they do not meet); any thread.
    cv::Mat GetOutputImage() const;
    cv::Mat GetOutputRegion(const cv::Rect& area) const;
    // Redraws since construction, each with its "Image.png"; any thread.
    uint64_t GetRedraws() const;
    // The full-size lens centres of the last redraw.
    cv::Point GetLensCentre(int eye) const;

    // The published picture: "png64." and the Base64 text of its PNG file. Its
    // observers run on the redrawing thread, after the output image was replaced.
    NUIStringParam EncodedImageData;

private:
    std::vector<NObservable*> ObservedSources();
    cv::Point ToPixel(cv::Point centre, double r, double a) const;
    void DrawFeatures(cv::Mat& image, cv::Point centre, int eye);

    NJob::NTray* mTray;
    NConfig* mSettings;
    const std::string mImageFile;
    const double mScale;
    // The full-size picture is made for each redraw and given back after it.
    const cv::Size mCanvas;
    std::vector<NObservable*> mObserved;

    // Serialises the redraws from the drawing to the replacement of the output image.
    NSemaphore mRedrawSema;

    // Redraws on two threads publish in the order they drew: an older picture never
    // replaces a newer one. Recursive: an observer of the text may change the job.
    std::recursive_mutex mPublishLock;
    uint64_t mDrawn = 0;
    uint64_t mPublished = 0;

    mutable std::mutex mOutputLock;
    cv::Mat mOutput;
    cv::Point mRightCentre;
    cv::Point mLeftCentre;
};
