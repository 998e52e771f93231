#include "hmi/NUxAngle.h"

#include "hmi/NUxField.h"
#include "params/NAngleParam.h"
#include "params/NUIParam.h"

NUxAngle::NUxAngle(NAngleParam* param, std::string prefix, NUxInput input)
    : mParam(param), mPrefix(std::move(prefix)), mInput(input)
{
    Bind();
}

NUxAngle::NUxAngle(const NUxAngle& other) : UxDataDouble(other.Record()), NObserver(), mParam(other.mParam), mPrefix(other.mPrefix), mInput(other.mInput)
{
}

NUxAngle::~NUxAngle()
{
    if (!mRegistered) {
        return;
    }
    if (mParam != nullptr) {
        mParam->RemoveObserver(this);
    }
    NUxField::UnwatchUserLevel(this);
}

void NUxAngle::Bind()
{
    if (mParam == nullptr) {
        return;
    }
    mParam->AddObserver(this);
    mRegistered = true;
    Initialize(NUxField::WidgetId(mPrefix, *mParam));
}

UxDataDouble NUxAngle::Record() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    return *this;
}

namespace {

// The limits are kept in radians; the widget shows degrees.
double Degrees(double radians)
{
    return radians * 360.0 / 6.283185307179586;
}

// An empty or unnamed label shows the parameter's name.
std::string Label(const NUIParam& ui, const NParam& param)
{
    const std::string label = ui.GetUILabel();
    return label.empty() || label == "(none)" ? param.GetName() : label;
}

} // namespace

std::string NUxAngle::ShownValue(const NParam& param)
{
    const auto& p = static_cast<const NAngleParam&>(param);
    return NUxField::Text(p.GetDegrees());
}

void NUxAngle::Initialize(std::string w)
{
    if (mParam == nullptr) {
        return;
    }
    const std::lock_guard<std::mutex> hold(mLock);
    const NAngleParam& p = *mParam;
    const bool isUi = p.GetType() == NParam::UI_ANGLE_PARAM;
    if (!isUi && p.GetType() != NParam::ANGLE_PARAM) {
        return;
    }
    const NUIParam* ui = isUi ? NUIParam::FromParam(mParam) : nullptr;
    if (ui != nullptr) {
        __set_label(NUxField::String(Label(*ui, p), w + NUxField::UI_LABEL));
    }
    __set_currentValue(NUxField::Double(p.GetDegrees(), w + NUxField::VALUE));
    NUxField::WatchValue(w + NUxField::VALUE, mParam, &ShownValue, mInput);
    if (ui != nullptr) {
        __set_readonly(NUxField::Bool(false));
        __set_disable(NUxField::Bool(NUxField::IsDisabled(*ui), w + NUxField::DISABLE));
    }
    __set_defaultValue(NUxField::Double(p.GetDefaultValue(), w + NUxField::DEFAULT_VALUE));
    if (ui != nullptr) {
        __set_visible(NUxField::Bool(ui->IsVisible(), w + NUxField::VISIBLE));
    }
    __set_minValue(NUxField::Double(Degrees(p.GetMinValue()), w + NUxField::MIN_VALUE));
    __set_maxValue(NUxField::Double(Degrees(p.GetMaxValue()), w + NUxField::MAX_VALUE));
    if (ui != nullptr) {
        __set_unit(NUxField::String(ui->GetDisplayUnit(), w + NUxField::UNIT));
        __set_numDigits(static_cast<int8_t>(ui->GetPrecision()));
        mWatchesLevel = NUxField::WatchUserLevel(this, *ui) || mWatchesLevel;
    } else {
        __set_numDigits(6);
    }
}

void NUxAngle::UpdateObserver(NObservable* source, void*)
{
    if (mParam == nullptr || source == nullptr) {
        return;
    }
    const std::lock_guard<std::mutex> hold(mLock);
    const NAngleParam& p = *mParam;
    const bool isUi = p.GetType() == NParam::UI_ANGLE_PARAM;
    if (!isUi && p.GetType() != NParam::ANGLE_PARAM) {
        return;
    }
    const NUIParam* ui = isUi ? NUIParam::FromParam(mParam) : nullptr;
    if (ui != nullptr) {
        NUxField::CreateUpdateIfNeeded(&label, Label(*ui, p));
    }
    NUxField::CreateUpdateIfNeeded(&currentValue, p.GetDegrees());
    if (ui != nullptr) {
        NUxField::CreateUpdateIfNeeded(&disable, NUxField::IsDisabled(*ui));
    }
    NUxField::CreateUpdateIfNeeded(&defaultValue, p.GetDefaultValue());
    NUxField::CreateUpdateIfNeeded(&minValue, Degrees(p.GetMinValue()));
    NUxField::CreateUpdateIfNeeded(&maxValue, Degrees(p.GetMaxValue()));
    if (ui != nullptr) {
        NUxField::CreateUpdateIfNeeded(&unit, ui->GetDisplayUnit());
        NUxField::CreateUpdateIfNeeded(&visible, ui->IsVisible());
    }
}
