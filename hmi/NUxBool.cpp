#include "hmi/NUxBool.h"

#include "hmi/NUxField.h"
#include "params/NBoolParam.h"
#include "params/NUIParam.h"

NUxBool::NUxBool(NBoolParam* param, std::string prefix, NUxInput input)
    : mParam(param), mPrefix(std::move(prefix)), mInput(input)
{
    Bind();
}

NUxBool::NUxBool(const NUxBool& other) : UxDataBool(other.Record()), NObserver(), mParam(other.mParam),
                                         mPrefix(other.mPrefix), mInput(other.mInput)
{
}

NUxBool& NUxBool::operator=(const NUxBool& other)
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

NUxBool::~NUxBool()
{
    if (!mRegistered) {
        return;
    }
    if (mParam != nullptr) {
        mParam->RemoveObserver(this);
    }
    NUxField::UnwatchUserLevel(this);
}

void NUxBool::Bind()
{
    if (mParam == nullptr) {
        return;
    }
    mParam->AddObserver(this);
    mRegistered = true;
    Initialize(NUxField::WidgetId(mPrefix, *mParam));
}

UxDataBool NUxBool::Record() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    return *this;
}

std::string NUxBool::ShownValue(const NParam& param)
{
    return NUxField::Text(static_cast<const NBoolParam&>(param).mValue);
}

void NUxBool::Initialize(std::string w)
{
    if (mParam == nullptr) {
        return;
    }
    const std::lock_guard<std::mutex> hold(mLock);
    const NBoolParam& p = *mParam;
    if (p.GetType() == NParam::UI_BOOL_PARAM) {
        const NUIParam& ui = *NUIParam::FromParam(mParam);
        __set_label(NUxField::String(ui.GetUILabel(), w + NUxField::UI_LABEL));
        __set_currentValue(NUxField::Bool(p.mValue, w + NUxField::VALUE));
        __set_readonly(NUxField::Bool(false));
        __set_disable(NUxField::Bool(NUxField::IsDisabled(ui), w + NUxField::DISABLE));
        __set_defaultValue(NUxField::Bool(p.mDefault, w + NUxField::DEFAULT_VALUE));
        __set_visible(NUxField::Bool(ui.IsVisible(), w + NUxField::VISIBLE));
        NUxField::WatchValue(w + NUxField::VALUE, mParam, &ShownValue, mInput);
        mWatchesLevel = NUxField::WatchUserLevel(this, ui) || mWatchesLevel;
    } else if (p.GetType() == NParam::BOOL_PARAM) {
        __set_currentValue(NUxField::Bool(p.mValue, w + NUxField::VALUE));
        __set_defaultValue(NUxField::Bool(p.mDefault, w + NUxField::DEFAULT_VALUE));
        NUxField::WatchValue(w + NUxField::VALUE, mParam, &ShownValue, mInput);
    }
}

void NUxBool::UpdateObserver(NObservable* source, void*)
{
    if (mParam == nullptr || source == nullptr) {
        return;
    }
    const std::lock_guard<std::mutex> hold(mLock);
    const NBoolParam& p = *mParam;
    if (p.GetType() == NParam::UI_BOOL_PARAM) {
        const NUIParam& ui = *NUIParam::FromParam(mParam);
        NUxField::CreateUpdateIfNeeded(&label, ui.GetUILabel());
        NUxField::CreateUpdateIfNeeded(&currentValue, p.mValue);
        NUxField::CreateUpdateIfNeeded(&disable, NUxField::IsDisabled(ui));
        NUxField::CreateUpdateIfNeeded(&defaultValue, p.mDefault);
        NUxField::CreateUpdateIfNeeded(&visible, ui.IsVisible());
    } else if (p.GetType() == NParam::BOOL_PARAM) {
        NUxField::CreateUpdateIfNeeded(&currentValue, p.mValue);
        NUxField::CreateUpdateIfNeeded(&defaultValue, p.mDefault);
    }
}
