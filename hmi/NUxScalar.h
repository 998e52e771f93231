#pragma once

#include "DataWidget_types.h"
#include "hmi/NUxField.h"
#include "hmi/NUxInput.h"
#include "params/NUIParam.h"
#include "utils/NObserver.h"

#include <cstdint>
#include <mutex>
#include <string>

// What sets one scalar widget apart from the others: the type codes of its
// parameter's plain and UI variants, and which fields it binds beyond label, value,
// disable, default and visible.
struct NUxScalarKind {
    enum Option : unsigned {
        // "MinValue" and "MaxValue", and for the UI variant "Unit".
        LIMITS = 1u << 0,
        // "DefaultPosEntry", UI variant only.
        DEFAULT_POS_ENTRY = 1u << 1,
        // numDigits, without URI and never updated: the precision, 6 for a plain one.
        DIGITS = 1u << 2,
        // An empty or "(none)" UI label shows the parameter's name.
        NAMED_LABEL = 1u << 3,
        // A plain parameter's label is set to an empty text without URI.
        EMPTY_PLAIN_LABEL = 1u << 4,
    };

    int plainType;
    int uiType;
    unsigned options;

    constexpr bool Has(Option option) const { return (options & option) != 0; }
};

// A parameter as a live widget: the object is the widget's wire record (its first
// base, so a wrapper goes wherever its record is expected) and an observer of the
// parameter that sends every field whose value changed. Widget is the wrapper
// deriving from this; it names its kind in KIND and may hide Value, Default, Min
// and Max where its parameter shows them otherwise. The UX server's input arrives
// on "Value" only; the other fields are shown, never taken from outside.
template <class Widget, class Param, class Wire>
class NUxScalar : public Wire, public NObserver {
public:
    NUxScalar() = default;
    // Binds the parameter (null: unbound) under the URI prefix; sends nothing.
    NUxScalar(Param* param, std::string prefix, NUxInput input);
    // A copy of the record and the parameter pointer, registered nowhere.
    NUxScalar(const NUxScalar& other);
    // Binds this wrapper to the other's parameter under the other's prefix; the
    // record is rebuilt, not copied. The parameter it was bound to before forgets it
    // first: it would otherwise notify this wrapper after it has gone.
    NUxScalar& operator=(const NUxScalar& other);
    ~NUxScalar() override;

    void Initialize(std::string widgetId);
    void UpdateObserver(NObservable* source, void* hint) override;

    // The record as it is now, taken under the wrapper's lock.
    Wire Record() const;
    Param* GetParam() const { return mParam; }
    // The text of what "Value" shows, sent back when an input is refused.
    static std::string ShownValue(const NParam& param);

    // What the fields show of the parameter. Templates, so that they are made only
    // for a wrapper whose parameter has them (a flag has no limits).
    template <class P>
    static auto Value(const P& param) { return param.GetValue(); }
    template <class P>
    static auto Default(const P& param) { return param.GetDefaultValue(); }
    template <class P>
    static auto Min(const P& param) { return param.GetMinValue(); }
    template <class P>
    static auto Max(const P& param) { return param.GetMaxValue(); }

protected:
    // The value the next notification of the parameter is compared with, set under
    // the wrapper's lock and sent nowhere.
    void SetShownValue(decltype(Wire::currentValue.value) value);

private:
    void Bind();
    // Leaves the parameter and the user level this wrapper observes.
    void Unbind();
    // Whether the parameter's type code is one of this wrapper's two.
    bool IsOwnType() const;
    // The UI part of a UI variant, null for the plain one.
    const NUIParam* UiPart() const;
    // The table of fields: hands each bound field of the variant, in the order its
    // changes go out, to visit(suffix, field, record setter, value as shown now).
    template <class Visit>
    void ForEachField(const Param& param, const NUIParam* ui, Visit&& visit);
    static std::string Label(const NUIParam& ui, const NParam& param);

    static UxBool Fresh(bool value, const std::string& uri) { return NUxField::Bool(value, uri); }
    static UxInteger Fresh(int value, const std::string& uri) { return NUxField::Integer(value, uri); }
    static UxDouble Fresh(double value, const std::string& uri) { return NUxField::Double(value, uri); }
    static UxString Fresh(const std::string& value, const std::string& uri) { return NUxField::String(value, uri); }

    Param* mParam = nullptr;
    std::string mPrefix;
    // Whether the operator may set the value, and from which level.
    NUxInput mInput = NUxInput::OutputOnly();
    bool mRegistered = false;
    // The "Value" URI registered with the input broker; empty while none is.
    std::string mValueUri;
    // Notifications arrive on any thread that changes the parameter or the level.
    mutable std::mutex mLock;
};

template <class Widget, class Param, class Wire>
NUxScalar<Widget, Param, Wire>::NUxScalar(Param* param, std::string prefix, NUxInput input)
    : mParam(param), mPrefix(std::move(prefix)), mInput(input)
{
    Bind();
}

template <class Widget, class Param, class Wire>
NUxScalar<Widget, Param, Wire>::NUxScalar(const NUxScalar& other)
    : Wire(other.Record()), NObserver(), mParam(other.mParam), mPrefix(other.mPrefix), mInput(other.mInput)
{
}

template <class Widget, class Param, class Wire>
NUxScalar<Widget, Param, Wire>& NUxScalar<Widget, Param, Wire>::operator=(const NUxScalar& other)
{
    if (this == &other) {
        return *this;
    }
    Unbind();
    mParam = other.mParam;
    mPrefix = other.mPrefix;
    mInput = other.mInput;
    Bind();
    return *this;
}

template <class Widget, class Param, class Wire>
NUxScalar<Widget, Param, Wire>::~NUxScalar()
{
    Unbind();
}

template <class Widget, class Param, class Wire>
void NUxScalar<Widget, Param, Wire>::Unbind()
{
    if (!mRegistered) {
        return;
    }
    // First: a setter of the value still running may notify this wrapper.
    if (!mValueUri.empty()) {
        NUxField::UnwatchValue(mValueUri, mParam);
        mValueUri.clear();
    }
    if (mParam != nullptr) {
        mParam->RemoveObserver(this);
    }
    NUxField::UnwatchUserLevel(this);
    mRegistered = false;
}

template <class Widget, class Param, class Wire>
void NUxScalar<Widget, Param, Wire>::Bind()
{
    if (mParam == nullptr) {
        return;
    }
    mParam->AddObserver(this);
    mRegistered = true;
    Initialize(NUxField::WidgetId(mPrefix, *mParam));
}

template <class Widget, class Param, class Wire>
Wire NUxScalar<Widget, Param, Wire>::Record() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    return *this;
}

template <class Widget, class Param, class Wire>
std::string NUxScalar<Widget, Param, Wire>::ShownValue(const NParam& param)
{
    return NUxField::Text(Widget::Value(static_cast<const Param&>(param)));
}

template <class Widget, class Param, class Wire>
void NUxScalar<Widget, Param, Wire>::SetShownValue(decltype(Wire::currentValue.value) value)
{
    const std::lock_guard<std::mutex> hold(mLock);
    this->currentValue.value = value;
}

template <class Widget, class Param, class Wire>
bool NUxScalar<Widget, Param, Wire>::IsOwnType() const
{
    const int type = mParam->GetType();
    return type == Widget::KIND.plainType || type == Widget::KIND.uiType;
}

template <class Widget, class Param, class Wire>
const NUIParam* NUxScalar<Widget, Param, Wire>::UiPart() const
{
    return mParam->GetType() == Widget::KIND.uiType ? NUIParam::FromParam(mParam) : nullptr;
}

template <class Widget, class Param, class Wire>
std::string NUxScalar<Widget, Param, Wire>::Label(const NUIParam& ui, const NParam& param)
{
    std::string label = ui.GetUILabel();
    if (Widget::KIND.Has(NUxScalarKind::NAMED_LABEL) && (label.empty() || label == "(none)")) {
        return param.GetName();
    }
    return label;
}

template <class Widget, class Param, class Wire>
template <class Visit>
void NUxScalar<Widget, Param, Wire>::ForEachField(const Param& p, const NUIParam* ui, Visit&& visit)
{
    constexpr NUxScalarKind kind = Widget::KIND;
    if (ui != nullptr) {
        visit(NUxField::UI_LABEL, this->label, &Wire::__set_label, Label(*ui, p));
    }
    visit(NUxField::VALUE, this->currentValue, &Wire::__set_currentValue, Widget::Value(p));
    if (ui != nullptr) {
        visit(NUxField::DISABLE, this->disable, &Wire::__set_disable, NUxField::IsDisabled(*ui));
    }
    visit(NUxField::DEFAULT_VALUE, this->defaultValue, &Wire::__set_defaultValue, Widget::Default(p));
    if constexpr (kind.Has(NUxScalarKind::LIMITS)) {
        visit(NUxField::MIN_VALUE, this->minValue, &Wire::__set_minValue, Widget::Min(p));
        visit(NUxField::MAX_VALUE, this->maxValue, &Wire::__set_maxValue, Widget::Max(p));
        if (ui != nullptr) {
            visit(NUxField::UNIT, this->unit, &Wire::__set_unit, ui->GetDisplayUnit());
        }
    }
    if (ui == nullptr) {
        return;
    }
    visit(NUxField::VISIBLE, this->visible, &Wire::__set_visible, ui->IsVisible());
    if constexpr (kind.Has(NUxScalarKind::DEFAULT_POS_ENTRY)) {
        visit(NUxField::DEFAULT_POS_ENTRY, this->defaultPosEntry, &Wire::__set_defaultPosEntry,
              ui->GetFormatOptions() != 1);
    }
}

template <class Widget, class Param, class Wire>
void NUxScalar<Widget, Param, Wire>::Initialize(std::string w)
{
    if (mParam == nullptr) {
        return;
    }
    const std::lock_guard<std::mutex> hold(mLock);
    if (!IsOwnType()) {
        return;
    }
    const NUIParam* ui = UiPart();
    // Each field gets a fresh value record through the record's setter, so that an
    // optional one counts as present.
    ForEachField(*mParam, ui, [this, &w](const char* suffix, auto&, auto setter, const auto& value) {
        (this->*setter)(Fresh(value, w + suffix));
    });
    // The fields without URI, set once.
    if (ui != nullptr) {
        this->__set_readonly(NUxField::Bool(false));
    }
    if constexpr (Widget::KIND.Has(NUxScalarKind::DIGITS)) {
        this->__set_numDigits(static_cast<int8_t>(ui != nullptr ? ui->GetPrecision() : 6));
    }
    if constexpr (Widget::KIND.Has(NUxScalarKind::EMPTY_PLAIN_LABEL)) {
        if (ui == nullptr) {
            this->__set_label(NUxField::String(""));
        }
    }
    mValueUri = w + NUxField::VALUE;
    NUxField::WatchValue(mValueUri, mParam, &ShownValue, mInput);
    if (ui != nullptr) {
        NUxField::WatchUserLevel(this, *ui);
    }
}

template <class Widget, class Param, class Wire>
void NUxScalar<Widget, Param, Wire>::UpdateObserver(NObservable* source, void*)
{
    if (mParam == nullptr || source == nullptr) {
        return;
    }
    const std::lock_guard<std::mutex> hold(mLock);
    if (!IsOwnType()) {
        return;
    }
    ForEachField(*mParam, UiPart(), [](const char*, auto& field, auto, const auto& value) {
        NUxField::CreateUpdateIfNeeded(&field, value);
    });
}
