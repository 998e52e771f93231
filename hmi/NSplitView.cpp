#include "hmi/NSplitView.h"

#include "hmi/NConfig.h"

NSplitView::NSplitView(NJob::NTray* tray, NConfig* settings, std::string imageFile)
    : mTray(tray), mSettings(settings), mImageFile(std::move(imageFile)), mScale(2.0 * settings->GetXRatio()),
      mRedrawSema("RedrawSema")
{
    EncodedImageData.Init("", "EncodedImageData");
}

NSplitView::~NSplitView() = default;

void NSplitView::UpdateObserver(NObservable*, void*) {}
void NSplitView::RedrawFeatures() {}
void NSplitView::DrawLensSide(cv::Mat&, cv::Point_<int>, int) {}
void NSplitView::DrawLensEdge(cv::Mat&, cv::Point_<int>, int) {}

cv::Mat NSplitView::GetOutputImage() const
{
    const std::lock_guard<std::mutex> hold(mOutputLock);
    return mOutput.clone();
}

cv::Mat NSplitView::GetOutputRegion(const cv::Rect& area) const
{
    const std::lock_guard<std::mutex> hold(mOutputLock);
    const cv::Rect inside = area & cv::Rect(0, 0, mOutput.cols, mOutput.rows);
    if (inside.empty()) {
        return cv::Mat();
    }
    return mOutput(inside).clone();
}

cv::Point NSplitView::GetLensCentre(int eye) const
{
    const std::lock_guard<std::mutex> hold(mOutputLock);
    return eye == 76 ? mLeftCentre : mRightCentre;
}
