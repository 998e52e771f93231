#include "pages/PageBirdView.h"

#include "cycle/NTracerCycleStatus.h"
#include "hmi/NPngText.h"
#include "hmi/NUxImage.h"
#include "hmi/NUxString.h"
#include "job/NTray.h"
#include "pages/PageBirdView_Language.h"
#include "tracer/TracerText.h"
#include "utils/NFileReader.h"
#include "utils/NWException.h"

#include <lodepng.h>

#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

void PageBirdView_Language::DefineText() {}

namespace {

// The picture file as a colour image, whatever colour type and depth the file has
// (grey, palette, 16-bit, with alpha); empty when the file is missing or no image.
cv::Mat ReadColourPicture(const std::string& path)
{
    // Through the one opener: a FIFO at a picture's name would hold the page.
    std::string file;
    if (!NFileReader::ReadWhole(path, file) || file.empty()) {
        return {};
    }
    std::vector<unsigned char> rgb;
    unsigned width = 0;
    unsigned height = 0;
    if (lodepng::decode(rgb, width, height, reinterpret_cast<const unsigned char*>(file.data()), file.size(), LCT_RGB,
                        8) != 0 ||
        width == 0 || height == 0) {
        return {};
    }
    const cv::Mat decoded(static_cast<int>(height), static_cast<int>(width), CV_8UC3, rgb.data());
    cv::Mat bgr;
    cv::cvtColor(decoded, bgr, cv::COLOR_RGB2BGR);
    return bgr;
}

} // namespace

PageBirdView::PageBirdView(NTracerCycleStatus* status)
    : NUtils::NWLanguage(TracerText::ClassOf<PageBirdView_Language>()), mStatus(status)
{
    mStatus->CycleState.AddObserver(this);
    mAppName.Init("Zandor", "AppName");
    mNameWidget = std::make_unique<NUxString>(&mAppName, PREFIX, NUxInput::OutputOnly());
    mStateWidget = std::make_unique<NUxString>(&mStatus->CycleState, PREFIX, NUxInput::OutputOnly());
    mImageString.Init("", "ImageString");
    mImageWidget = std::make_unique<NUxImage>(&mImageString, PREFIX);

    __set_id(PAGE_ID);
    UxPageBirdView body;
    body.__set_appName(mNameWidget->Record().currentValue);
    body.__set_appStatus(mStateWidget->Record().currentValue);
    body.__set_appImage(mImageWidget->Record());
    __set_pageBirdView(body);
}

UxPage PageBirdView::Record() const
{
    UxPage page = *this;
    UxPageBirdView body = pageBirdView;
    body.__set_appName(mNameWidget->Record().currentValue);
    body.__set_appStatus(mStateWidget->Record().currentValue);
    body.__set_appImage(mImageWidget->Record());
    page.__set_pageBirdView(body);
    return page;
}

PageBirdView::~PageBirdView()
{
    mStatus->CycleState.RemoveObserver(this);
}

std::string PageBirdView::PictureFor(const std::string& state) const
{
    if (state == "READY") {
        const NJob::NTray* job = mStatus->mCurrentJob;
        const bool recut = job != nullptr && (job->RightLens.Recut.mValue || job->LeftLens.Recut.mValue);
        return recut ? FINISHED_PICTURE : IDLE_PICTURE;
    }
    if (state == "DIAGNOSTICS_READY" || state == "CALIBRATION_READY") {
        return IDLE_PICTURE;
    }
    return {};
}

void PageBirdView::UpdateObserver(NObservable* source, void*)
{
    if (source != &mStatus->CycleState) {
        return;
    }
    const std::string file = PictureFor(mStatus->CycleState.GetValue());
    if (file.empty()) {
        return;
    }
    // The file is drawn again rather than passed on, so the UX server always gets a
    // plain 8-bit colour PNG; a missing or broken picture leaves the last one on display.
    const cv::Mat picture = ReadColourPicture(file);
    if (picture.cols == 0) {
        return;
    }
    try {
        mImageString.SetValue(NPngText::Encode(picture));
    } catch (const NUtils::NWException&) {
        // An encoding that fails keeps the last picture as an unreadable file does.
    }
}
