/*
 * Keeps a flag and its default under the parameter's lock and passes changes on to observers and a
 * linked twin. Text input, reset, Init and updates from the twin all go through SetValue, while
 * assignment and stream reading write the fields themselves. Observers are called after SetValue
 * has let go of its lock.
 */
#include "params/NBoolParam.h"

NBoolParam& NBoolParam::operator=(const NBoolParam& other)
{
    CopyValueState(other);
    FinishAssignment();
    return *this;
}

bool NBoolParam::GetValue() const
{
    const auto hold = LockState();
    return mValue;
}

bool NBoolParam::GetDefaultValue() const
{
    const auto hold = LockState();
    return mDefault;
}

bool NBoolParam::IsSetToDefault() const
{
    const auto hold = LockState();
    return mValue == mDefault;
}

// The two locks are taken one after the other, never together, so two parameters assigned to each
// other from two threads cannot block each other. The default is not copied.
void NBoolParam::CopyValueState(const NBoolParam& other)
{
    bool value = false;
    bool valid = false;
    {
        const auto hold = other.LockState();
        value = other.mValue;
        valid = other.mValid;
    }
    const auto hold = LockState();
    mValue = value;
    mValid = valid;
}

void NBoolParam::FinishAssignment()
{
    SetSetFlag(true);
    AnnounceChange();
    UpdateLinkedValue();
}

// Storing an equal value still marks the parameter set and not empty and still updates the link,
// but observers are not called.
void NBoolParam::SetValue(bool value, bool /*force*/, void* hint, bool notify, bool updateLink)
{
    bool changed = false;
    {
        const auto hold = LockState();
        changed = value != mValue;
        mSet = true;
        mEmpty = false;
        mValue = value;
        // With notify false these two stay behind for the later announcement.
        if (changed) {
            mHint = hint;
            mChanged = true;
        }
    }
    if (changed && notify) {
        NotifyObservers(this, nullptr);
    }
    if (updateLink) {
        UpdateLinkedValue();
    }
}

void NBoolParam::Init(bool value, std::string name)
{
    SetValue(value, true, nullptr, true, true);
    const auto hold = LockState();
    mName = std::move(name);
}

bool NBoolParam::IsTrueWord(const std::string& text)
{
    return text == "1" || text == "true" || text == "yes" || text == "oui" || text == "ja";
}

// Any text that is not a true word stores false without an error: "True" gives false.
void NBoolParam::SetValueAsString(std::string text, bool, void*, bool)
{
    SetValue(IsTrueWord(text));
}

void NBoolParam::SetDefaultValueAsString(std::string text)
{
    const bool defaultValue = IsTrueWord(text);
    const auto hold = LockState();
    mDefault = defaultValue;
}

void NBoolParam::ResetToDefault()
{
    SetValue(GetDefaultValue(), false, nullptr, true, true);
}

void NBoolParam::UpdateFromLink()
{
    const auto* twin = dynamic_cast<const NBoolParam*>(EnabledLink());
    if (twin == nullptr) {
        return;
    }
    bool value = false;
    bool defaultValue = false;
    {
        const auto hold = twin->LockState();
        value = twin->mValue;
        defaultValue = twin->mDefault;
    }
    // The last argument keeps the value just taken from the twin from being sent back to it.
    SetValue(value, false, nullptr, true, false);
    const auto hold = LockState();
    mDefault = defaultValue;
}

void NBoolParam::AutoEnableLink()
{
    const auto* twin = dynamic_cast<const NBoolParam*>(mLink.load());
    // A link that is missing or not a flag counts as unequal.
    ApplyAutoLink(twin != nullptr && twin->GetValue() == GetValue());
}

void NBoolParam::WriteObject(std::shared_ptr<NUtils::NOutputStream> stream)
{
    Header header;
    bool value = false;
    bool defaultValue = false;
    {
        const auto hold = LockState();
        header = SnapshotHeader();
        value = mValue;
        defaultValue = mDefault;
    }
    // Written from the copies, so the lock is not held during stream output. ReadObject expects
    // this same order: header, value, default.
    WriteHeader(*stream, header);
    WriteFlag(*stream, value);
    WriteFlag(*stream, defaultValue);
}

void NBoolParam::ReadObject(std::shared_ptr<NUtils::NInputStream> stream)
{
    const Header header = ReadHeader(*stream);
    const bool value = ReadFlag(*stream);
    const bool defaultValue = ReadFlag(*stream);
    const auto hold = LockState();
    ApplyHeader(header);
    mValue = value;
    mDefault = defaultValue;
}
