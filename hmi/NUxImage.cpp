/*
 * Mirrors a text parameter into a picture widget, sending the text and a visible flag whenever the
 * parameter reports a change.
 */
#include "hmi/NUxImage.h"

#include "hmi/NUxField.h"
#include "params/NStringParam.h"

NUxImage::NUxImage(NStringParam* param, std::string prefix) : mParam(param)
{
    const std::string w = NUxField::WidgetId(prefix, *mParam);
    __set_image_data(NUxField::String(mParam->GetValue(), w + NUxField::IMAGE_STRING));
    // Shown once the first picture arrives.
    __set_visible(NUxField::Bool(false, w + NUxField::VISIBLE));
    // Registered last, once both fields have their URIs.
    mParam->AddObserver(this);
    mRegistered = true;
}

// Record copies under the other object's lock. mRegistered stays false, so a copy is a snapshot
// that neither observes nor unregisters.
NUxImage::NUxImage(const NUxImage& other) : UxImage(other.Record()), NObserver(), mParam(other.mParam)
{
}

NUxImage::~NUxImage()
{
    if (mRegistered) {
        mParam->RemoveObserver(this);
    }
}

UxImage NUxImage::Record() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    return *this;
}

void NUxImage::UpdateObserver(NObservable* source, void*)
{
    if (source != mParam) {
        return;
    }
    const std::lock_guard<std::mutex> hold(mLock);
    const std::string text = mParam->GetValue();
    NUxField::CreateUpdateIfNeeded(&image_data, text);
    // An empty text hides the picture; any other shows it.
    NUxField::CreateUpdateIfNeeded(&visible, !text.empty());
}
