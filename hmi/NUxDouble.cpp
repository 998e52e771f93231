#include "hmi/NUxDouble.h"

#include "hmi/NUxField.h"
#include "params/NDoubleParam.h"
#include "params/NUIParam.h"

NUxDouble::NUxDouble(NDoubleParam* param, std::string prefix, NUxInput input)
    : mParam(param), mPrefix(std::move(prefix)), mInput(input)
{
    Bind();
}

NUxDouble::NUxDouble(const NUxDouble& other) : UxDataDouble(other.Record()), NObserver(), mParam(other.mParam), mPrefix(other.mPrefix), mInput(other.mInput)
{
}

NUxDouble::~NUxDouble()
{
    if (!mRegistered) {
        return;
    }
    if (mParam != nullptr) {
        mParam->RemoveObserver(this);
    }
    NUxField::UnwatchUserLevel(this);
}

void NUxDouble::Bind()
{
    if (mParam == nullptr) {
        return;
    }
    mParam->AddObserver(this);
    mRegistered = true;
    Initialize(NUxField::WidgetId(mPrefix, *mParam));
}

UxDataDouble NUxDouble::Record() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    return *this;
}

namespace {

// An empty or unnamed label shows the parameter's name.
std::string Label(const NUIParam& ui, const NParam& param)
{
    const std::string label = ui.GetUILabel();
    return label.empty() || label == "(none)" ? param.GetName() : label;
}

} // namespace

std::string NUxDouble::ShownValue(const NParam& param)
{
    const auto& p = static_cast<const NDoubleParam&>(param);
    return NUxField::Text(p.GetValue());
}

void NUxDouble::Initialize(std::string w)
{
    if (mParam == nullptr) {
        return;
    }
    const std::lock_guard<std::mutex> hold(mLock);
    const NDoubleParam& p = *mParam;
    const bool isUi = p.GetType() == NParam::UI_DOUBLE_PARAM;
    if (!isUi && p.GetType() != NParam::DOUBLE_PARAM) {
        return;
    }
    const NUIParam* ui = isUi ? NUIParam::FromParam(mParam) : nullptr;
    if (ui != nullptr) {
        __set_label(NUxField::String(Label(*ui, p), w + NUxField::UI_LABEL));
    }
    __set_currentValue(NUxField::Double(p.GetValue(), w + NUxField::VALUE));
    NUxField::WatchValue(w + NUxField::VALUE, mParam, &ShownValue, mInput);
    if (ui != nullptr) {
        __set_readonly(NUxField::Bool(false));
        __set_disable(NUxField::Bool(NUxField::IsDisabled(*ui), w + NUxField::DISABLE));
    }
    __set_defaultValue(NUxField::Double(p.GetDefaultValue(), w + NUxField::DEFAULT_VALUE));
    if (ui != nullptr) {
        __set_visible(NUxField::Bool(ui->IsVisible(), w + NUxField::VISIBLE));
    }
    __set_minValue(NUxField::Double(p.GetMinValue(), w + NUxField::MIN_VALUE));
    __set_maxValue(NUxField::Double(p.GetMaxValue(), w + NUxField::MAX_VALUE));
    if (ui != nullptr) {
        __set_unit(NUxField::String(ui->GetDisplayUnit(), w + NUxField::UNIT));
        __set_defaultPosEntry(NUxField::Bool(ui->GetFormatOptions() != 1, w + NUxField::DEFAULT_POS_ENTRY));
        __set_numDigits(static_cast<int8_t>(ui->GetPrecision()));
        mWatchesLevel = NUxField::WatchUserLevel(this, *ui) || mWatchesLevel;
    } else {
        __set_numDigits(6);
    }
}

void NUxDouble::UpdateObserver(NObservable* source, void*)
{
    if (mParam == nullptr || source == nullptr) {
        return;
    }
    const std::lock_guard<std::mutex> hold(mLock);
    const NDoubleParam& p = *mParam;
    const bool isUi = p.GetType() == NParam::UI_DOUBLE_PARAM;
    if (!isUi && p.GetType() != NParam::DOUBLE_PARAM) {
        return;
    }
    const NUIParam* ui = isUi ? NUIParam::FromParam(mParam) : nullptr;
    if (ui != nullptr) {
        NUxField::CreateUpdateIfNeeded(&label, Label(*ui, p));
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

void NUxDouble::SetShownValue(double value)
{
    const std::lock_guard<std::mutex> hold(mLock);
    currentValue.value = value;
}
