/*
 * Ties a named text value and its default to a parameter, in the form a setup file holds.
 * LinkParam copies the texts one way and then registers the item as observer; from then on
 * UpdateObserver refreshes the value text and raises the changed flag, until TakeValueForSave
 * hands out the text and lowers it. One lock guards the texts and the flag.
 */
#include "params/NDynamicSetupData.h"

#include "params/NAngleParam.h"
#include "params/NParam.h"
#include "utils/NLog.h"
#include "utils/NWException.h"

#include <cstdio>

namespace {

const NLogSource gLog("NDynamicSetupData");

} // namespace

NDynamicSetupData::NDynamicSetupData(NParam* p) : mName(p->GetName())
{
    // The name was just taken from p, so the name check in LinkParam passes.
    LinkParam(p, false);
}

NDynamicSetupData::NDynamicSetupData(std::string name) : mName(std::move(name))
{
}

NDynamicSetupData::~NDynamicSetupData()
{
    if (mParam != nullptr) {
        mParam->RemoveObserver(this);
    }
}

void NDynamicSetupData::LinkParam(NParam* p, bool push)
{
    if (mParam != nullptr) {
        throw NUtils::NWException("NDynamicSetupData already linked.");
    }
    if (p->GetName() != mName) {
        throw NUtils::NWException("NDynamicSetupData::LinkParam: Param name doesn't match");
    }
    mParam = p;
    if (push) {
        // A copy, so the item's lock is free while the parameter is being set.
        const std::string value = GetValue();
        p->SetValueAsString(value, false, nullptr, true);
        SetDefaultFromFileText(p, GetDefault());
        // Checked after the default is in place; an empty text is not reported.
        if (!value.empty() && !p->IsValid()) {
            NLog::Log(&gLog, NLog::LOG_SYS, NLog::LOG_LEVEL_2,
                      "Value \"%s\" of %s is not valid for it; the parameter falls back to its default.",
                      value.c_str(), mName.c_str());
        }
    } else {
        const std::lock_guard<std::mutex> hold(mLock);
        mValue = p->ToString();
        mDefault = DefaultAsFileText(p);
    }
    // Only now: pushing the texts must not count as a change.
    p->AddObserver(this);
}

void NDynamicSetupData::UpdateObserver(NObservable* /*source*/, void* /*hint*/)
{
    // The parameter takes its own lock for this text, so it is fetched before the item's lock and
    // the two are not nested.
    const std::string value = mParam != nullptr ? mParam->ToString() : std::string();
    const std::lock_guard<std::mutex> hold(mLock);
    if (mParam != nullptr) {
        mValue = value;
    }
    mChanged = true;
}

// For an angle with a default of pi/2 this gives "90.000000000000", where GetDefaultToString would
// give "1.570796".
std::string NDynamicSetupData::DefaultAsFileText(const NParam* p)
{
    if (const auto* angle = dynamic_cast<const NAngleParam*>(p)) {
        char text[400];
        std::snprintf(text, sizeof text, "%.12f", NAngle(angle->GetDefaultValue()).GetDegrees());
        return text;
    }
    return p->GetDefaultToString();
}

void NDynamicSetupData::SetDefaultFromFileText(NParam* p, const std::string& text)
{
    if (auto* angle = dynamic_cast<NAngleParam*>(p)) {
        // The parameter's own text setter would take the number as radians: "90" must become about
        // 1.5708, not 90.
        angle->mDefault = NAngle::FromDegrees(NParam::TextToDouble(text)).GetRadians();
        return;
    }
    p->SetDefaultValueAsString(text);
}

std::string NDynamicSetupData::GetValue() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    return mValue;
}

// Changes the text only: neither the linked parameter nor the changed flag follows.
void NDynamicSetupData::SetValue(const std::string& value)
{
    const std::lock_guard<std::mutex> hold(mLock);
    mValue = value;
}

std::string NDynamicSetupData::GetDefault() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    return mDefault;
}

void NDynamicSetupData::SetDefault(const std::string& value)
{
    const std::lock_guard<std::mutex> hold(mLock);
    mDefault = value;
}

bool NDynamicSetupData::IsChanged() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    return mChanged;
}

void NDynamicSetupData::SetChanged(bool changed)
{
    const std::lock_guard<std::mutex> hold(mLock);
    mChanged = changed;
}

std::string NDynamicSetupData::TakeValueForSave()
{
    const std::lock_guard<std::mutex> hold(mLock);
    mChanged = false;
    return mValue;
}
