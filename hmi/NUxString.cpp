#include "hmi/NUxString.h"

#include "hmi/NUxField.h"
#include "params/NStringParam.h"
#include "params/NUIParam.h"

NUxString::NUxString(NStringParam* param, std::string prefix, NUxInput input)
    : mParam(param), mPrefix(std::move(prefix)), mInput(input)
{
    Bind();
}

NUxString::NUxString(const NUxString& other) : UxDataString(other.Record()), NObserver(), mParam(other.mParam), mPrefix(other.mPrefix), mInput(other.mInput)
{
}

NUxString& NUxString::operator=(const NUxString& other)
{
    if (this == &other) {
        return *this;
    }
    mParam = other.mParam;
    mPrefix = other.mPrefix;
    mInput = other.mInput;
    Bind();
    return *this;
}

NUxString::~NUxString()
{
    if (!mRegistered) {
        return;
    }
    if (mParam != nullptr) {
        mParam->RemoveObserver(this);
    }
    NUxField::UnwatchUserLevel(this);
}

void NUxString::Bind()
{
    if (mParam == nullptr) {
        return;
    }
    mParam->AddObserver(this);
    mRegistered = true;
    Initialize(NUxField::WidgetId(mPrefix, *mParam));
}

UxDataString NUxString::Record() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    return *this;
}

std::string NUxString::ShownValue(const NParam& param)
{
    return static_cast<const NStringParam&>(param).GetValue();
}

void NUxString::Initialize(std::string w)
{
    if (mParam == nullptr) {
        return;
    }
    const std::lock_guard<std::mutex> hold(mLock);
    const NStringParam& p = *mParam;
    if (p.GetType() == NParam::UI_STRING_PARAM) {
        const NUIParam& ui = *NUIParam::FromParam(mParam);
        __set_label(NUxField::String(ui.GetUILabel(), w + NUxField::UI_LABEL));
        __set_currentValue(NUxField::String(p.GetValue(), w + NUxField::VALUE));
        __set_readonly(NUxField::Bool(false));
        __set_disable(NUxField::Bool(NUxField::IsDisabled(ui), w + NUxField::DISABLE));
        __set_defaultValue(NUxField::String(p.GetDefaultValue(), w + NUxField::DEFAULT_VALUE));
        __set_visible(NUxField::Bool(ui.IsVisible(), w + NUxField::VISIBLE));
        NUxField::WatchValue(w + NUxField::VALUE, mParam, &ShownValue, mInput);
        mWatchesLevel = NUxField::WatchUserLevel(this, ui) || mWatchesLevel;
    } else if (p.GetType() == NParam::STRING_PARAM) {
        __set_label(NUxField::String(""));
        __set_currentValue(NUxField::String(p.GetValue(), w + NUxField::VALUE));
        __set_defaultValue(NUxField::String(p.GetDefaultValue(), w + NUxField::DEFAULT_VALUE));
        NUxField::WatchValue(w + NUxField::VALUE, mParam, &ShownValue, mInput);
    }
}

void NUxString::UpdateObserver(NObservable* source, void*)
{
    if (mParam == nullptr || source == nullptr) {
        return;
    }
    const std::lock_guard<std::mutex> hold(mLock);
    const NStringParam& p = *mParam;
    if (p.GetType() == NParam::UI_STRING_PARAM) {
        const NUIParam& ui = *NUIParam::FromParam(mParam);
        NUxField::CreateUpdateIfNeeded(&label, ui.GetUILabel());
        NUxField::CreateUpdateIfNeeded(&currentValue, p.GetValue());
        NUxField::CreateUpdateIfNeeded(&disable, NUxField::IsDisabled(ui));
        NUxField::CreateUpdateIfNeeded(&defaultValue, p.GetDefaultValue());
        NUxField::CreateUpdateIfNeeded(&visible, ui.IsVisible());
    } else if (p.GetType() == NParam::STRING_PARAM) {
        NUxField::CreateUpdateIfNeeded(&currentValue, p.GetValue());
        NUxField::CreateUpdateIfNeeded(&defaultValue, p.GetDefaultValue());
    }
}
