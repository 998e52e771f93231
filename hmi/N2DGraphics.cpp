#include "hmi/N2DGraphics.h"

#include "hmi/NConfig.h"

N2DGraphics::N2DGraphics(NJob::NTray* tray, int eye, NConfig* settings)
    : NThreadNew("2DGraphics_" + std::to_string(eye)), mSettings(settings), mTray(tray), mEye(eye),
      mTransparent(settings->IsTransparent()),
      mScale((settings->GetXRatio() + settings->GetYRatio()) * 0.5 * settings->GetDrawingScale()),
      mRedrawSema(("RedrawSema" + std::to_string(eye)).c_str())
{
    EncodedImageData.Init("", "EncodedImageData");
}

N2DGraphics::~N2DGraphics()
{
    Stop();
}

void N2DGraphics::RequestRedraw() {}
void N2DGraphics::UpdateObserver(NObservable*, void*) {}
void N2DGraphics::Execute() {}
void N2DGraphics::Poll(int64_t) {}
void N2DGraphics::HandleRedraw() {}
void N2DGraphics::DrawGridLines(cv::Mat&) {}
void N2DGraphics::DrawBlockPatternA(cv::Mat&, cv::Point_<float>) {}
void N2DGraphics::DrawBlockPatternB(cv::Mat&, cv::Point_<float>) {}
void N2DGraphics::DrawBlockPatternC(cv::Mat&, cv::Point_<float>) {}
void N2DGraphics::DrawBlockPatternD(cv::Mat&, cv::Point_<float>) {}
void N2DGraphics::DrawCircleAndCross(cv::Mat&, cv::Point_<float>) {}
void N2DGraphics::DrawBlockingFeatures(cv::Mat&) {}

cv::Mat N2DGraphics::GetOutputImage() const
{
    const std::lock_guard<std::mutex> hold(mOutputLock);
    return mOutput.clone();
}
