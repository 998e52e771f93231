/*
 * Puts a tracer-bound numeric parameter back to the value of its bound field when the entry is
 * invalid, and reports the refusal. Check finds the concrete parameter type and hands it to
 * Restore, which reads the field through the matching FieldValue overload. Entry and limits are
 * turned into text before the restore, because the restore overwrites the entry. Every refusal is
 * logged; the exception, which carries the same texts, follows only while the guard is armed.
 */
#include "machine/NTracerValueGuard.h"

#include "machine/NTracerValueGuard_Language.h"
#include "tracer/NScaledTracerIntParam.h"
#include "tracer/NTracerDoubleParam.h"
#include "tracer/NTracerIntParam.h"
#include "tracer/TracerText.h"
#include "utils/NLog.h"
#include "utils/NWException.h"
#include "utils/NWStringVar.h"

#include <optional>
#include <sstream>
#include <string>

void NTracerValueGuard_Language::DefineText()
{
    SetText("VALUE_OUT_OF_RANGE", "%NAME% must lie between %MIN% and %MAX%: the entry %VALUE% was not taken.");
}

namespace {

// The bound field's value, as the parameter shows it; nothing when unbound.
std::optional<double> FieldValue(const NTracerIntParam& param)
{
    if (param.mU8 != nullptr) {
        return *param.mU8;
    }
    if (param.mU16 != nullptr) {
        return *param.mU16;
    }
    if (param.mU32 != nullptr) {
        return *param.mU32;
    }
    if (param.mS8 != nullptr) {
        return *param.mS8;
    }
    if (param.mS16 != nullptr) {
        return *param.mS16;
    }
    if (param.mS32 != nullptr) {
        return *param.mS32;
    }
    return std::nullopt;
}

std::optional<double> FieldValue(const NTracerDoubleParam& param)
{
    if (param.mFloat != nullptr) {
        return *param.mFloat;
    }
    if (param.mDouble != nullptr) {
        return *param.mDouble;
    }
    return std::nullopt;
}

std::optional<double> FieldValue(const NScaledTracerIntParam& param)
{
    if (param.mS32 != nullptr) {
        // Dividing by the scale turns the stored integer into the unit the parameter shows: a
        // field of 200 with a scale of 100 gives 2.
        return *param.mS32 / param.mScale;
    }
    return std::nullopt;
}

struct Refusal {
    std::string mName;
    std::string mEntry;
    std::string mMin;
    std::string mMax;
};

template <typename Number>
std::string Shown(Number number)
{
    std::ostringstream text;
    text << number;
    return text.str();
}

// Puts the field's value back into the parameter and tells what was refused.
template <typename Param, typename Value>
std::optional<Refusal> Restore(Param& param)
{
    if (param.IsValid()) {
        return std::nullopt;
    }
    const std::optional<double> field = FieldValue(param);
    // An unbound parameter has no earlier value to return to, so its entry stays and no refusal is
    // reported.
    if (!field) {
        return std::nullopt;
    }
    Refusal refusal{param.GetName(), Shown(param.mValue), Shown(param.GetMinValue()), Shown(param.GetMaxValue())};
    param.SetValue(static_cast<Value>(*field));
    return refusal;
}

} // namespace

NTracerValueGuard::NTracerValueGuard() : NUtils::NWLanguage(TracerText::ClassOf<NTracerValueGuard_Language>())
{
}

void NTracerValueGuard::Check(NObservable* source) const
{
    std::optional<Refusal> refusal;
    // A null source or another kind of observable fails all three casts, which leaves the refusal
    // empty and ends the check quietly.
    if (auto* integer = dynamic_cast<NTracerIntParam*>(source)) {
        refusal = Restore<NTracerIntParam, int>(*integer);
    } else if (auto* real = dynamic_cast<NTracerDoubleParam*>(source)) {
        refusal = Restore<NTracerDoubleParam, double>(*real);
    } else if (auto* scaled = dynamic_cast<NScaledTracerIntParam*>(source)) {
        refusal = Restore<NScaledTracerIntParam, double>(*scaled);
    }
    if (!refusal) {
        return;
    }
    NLog::Log(&mLogSource, NLog::LOG_MACHINE, NLog::LOG_LEVEL_2, "Refused %s = %s: outside %s to %s",
              refusal->mName.c_str(), refusal->mEntry.c_str(), refusal->mMin.c_str(), refusal->mMax.c_str());
    if (!mArmed.load()) {
        return;
    }
    // The names set here must match the placeholders between percent signs in VALUE_OUT_OF_RANGE.
    NUtils::NWStringVar variables;
    variables.Set("NAME", refusal->mName);
    variables.Set("VALUE", refusal->mEntry);
    variables.Set("MIN", refusal->mMin);
    variables.Set("MAX", refusal->mMax);
    throw NUtils::NWException(NUtils::NWStringID(&GetClassID(), "VALUE_OUT_OF_RANGE"), variables);
}
