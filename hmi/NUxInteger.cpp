#include "hmi/NUxInteger.h"

#include "hmi/NUxField.h"
#include "params/NIntParam.h"
#include "params/NUIParam.h"

NUxInteger::NUxInteger(NIntParam* param, std::string prefix, NUxInput input)
    : mParam(param), mPrefix(std::move(prefix)), mInput(input)
{
    Bind();
}

NUxInteger::NUxInteger(const NUxInteger& other) : UxDataInt(other.Record()), NObserver(), mParam(other.mParam), mPrefix(other.mPrefix), mInput(other.mInput)
{
}

NUxInteger& NUxInteger::operator=(const NUxInteger& other)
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

NUxInteger::~NUxInteger()
{
    if (!mRegistered) {
        return;
    }
    if (mParam != nullptr) {
        mParam->RemoveObserver(this);
    }
    NUxField::UnwatchUserLevel(this);
}

void NUxInteger::Bind()
{
    if (mParam == nullptr) {
        return;
    }
    mParam->AddObserver(this);
    mRegistered = true;
    Initialize(NUxField::WidgetId(mPrefix, *mParam));
}

UxDataInt NUxInteger::Record() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    return *this;
}

std::string NUxInteger::ShownValue(const NParam& param)
{
    return NUxField::Text(static_cast<const NIntParam&>(param).GetValue());
}

void NUxInteger::Initialize(std::string w)
{
    if (mParam == nullptr) {
        return;
    }
    const std::lock_guard<std::mutex> hold(mLock);
    const NIntParam& p = *mParam;
    const bool isUi = p.GetType() == NParam::UI_INT_PARAM;
    if (!isUi && p.GetType() != NParam::INT_PARAM) {
        return;
    }
    const NUIParam* ui = isUi ? NUIParam::FromParam(mParam) : nullptr;
    if (ui != nullptr) {
        __set_label(NUxField::String(ui->GetUILabel(), w + NUxField::UI_LABEL));
    }
    __set_currentValue(NUxField::Integer(p.GetValue(), w + NUxField::VALUE));
    NUxField::WatchValue(w + NUxField::VALUE, mParam, &ShownValue, mInput);
    if (ui != nullptr) {
        __set_readonly(NUxField::Bool(false));
        __set_disable(NUxField::Bool(NUxField::IsDisabled(*ui), w + NUxField::DISABLE));
    }
    __set_defaultValue(NUxField::Integer(p.GetDefaultValue(), w + NUxField::DEFAULT_VALUE));
    if (ui != nullptr) {
        __set_visible(NUxField::Bool(ui->IsVisible(), w + NUxField::VISIBLE));
    }
    __set_minValue(NUxField::Integer(p.GetMinValue(), w + NUxField::MIN_VALUE));
    __set_maxValue(NUxField::Integer(p.GetMaxValue(), w + NUxField::MAX_VALUE));
    if (ui != nullptr) {
        __set_unit(NUxField::String(ui->GetDisplayUnit(), w + NUxField::UNIT));
        __set_defaultPosEntry(NUxField::Bool(ui->GetFormatOptions() != 1, w + NUxField::DEFAULT_POS_ENTRY));
        mWatchesLevel = NUxField::WatchUserLevel(this, *ui) || mWatchesLevel;
    }
}

void NUxInteger::UpdateObserver(NObservable* source, void*)
{
    if (mParam == nullptr || source == nullptr) {
        return;
    }
    const std::lock_guard<std::mutex> hold(mLock);
    const NIntParam& p = *mParam;
    const bool isUi = p.GetType() == NParam::UI_INT_PARAM;
    if (!isUi && p.GetType() != NParam::INT_PARAM) {
        return;
    }
    const NUIParam* ui = isUi ? NUIParam::FromParam(mParam) : nullptr;
    if (ui != nullptr) {
        NUxField::CreateUpdateIfNeeded(&label, ui->GetUILabel());
    }
    NUxField::CreateUpdateIfNeeded(&currentValue, p.GetValue());
    if (ui != nullptr) {
        NUxField::CreateUpdateIfNeeded(&disable, NUxField::IsDisabled(*ui));
    }
    NUxField::CreateUpdateIfNeeded(&defaultValue, p.GetDefaultValue());
    NUxField::CreateUpdateIfNeeded(&minValue, p.GetMinValue());
    NUxField::CreateUpdateIfNeeded(&maxValue, p.GetMaxValue());
    if (ui != nullptr) {
        NUxField::CreateUpdateIfNeeded(&unit, ui->GetDisplayUnit());
        NUxField::CreateUpdateIfNeeded(&visible, ui->IsVisible());
        NUxField::CreateUpdateIfNeeded(&defaultPosEntry, ui->GetFormatOptions() != 1);
    }
}

void NUxInteger::SetShownValue(int value)
{
    const std::lock_guard<std::mutex> hold(mLock);
    currentValue.value = value;
}
