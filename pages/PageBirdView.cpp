#include "pages/PageBirdView.h"

#include "cycle/NTracerCycleStatus.h"
#include "hmi/NUxImage.h"
#include "hmi/NUxString.h"
#include "job/NTray.h"
#include "pages/PageBirdView_Language.h"
#include "tracer/TracerText.h"
#include "utils/NImagePNG.h"

#include <fstream>
#include <iterator>
#include <vector>

void PageBirdView_Language::DefineText() {}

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
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    NUtils::NImagePNG picture;
    picture.Set(bytes);
    // A missing or broken picture leaves the last one on display.
    if (picture.GetImageSize() <= 0) {
        return;
    }
    mImageString.SetValue("png64." + picture.Base64Encode());
}
