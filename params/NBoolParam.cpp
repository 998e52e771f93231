#include "params/NBoolParam.h"

NBoolParam& NBoolParam::operator=(const NBoolParam& other)
{
    CopyValueState(other);
    FinishAssignment();
    return *this;
}

void NBoolParam::CopyValueState(const NBoolParam& other)
{
    mValue = other.mValue;
    mValid = other.mValid;
}

void NBoolParam::FinishAssignment()
{
    mSet = true;
    AnnounceChange();
    UpdateLinkedValue();
}

void NBoolParam::SetValue(bool value, bool /*force*/, void* hint, bool notify, bool updateLink)
{
    const bool before = mValue;
    mSet = true;
    mEmpty = false;
    mValue = value;
    if (value != before) {
        mHint = hint;
        mChanged = true;
        if (notify) {
            NotifyObservers(this, nullptr);
        }
    }
    if (updateLink) {
        UpdateLinkedValue();
    }
}

void NBoolParam::Init(bool value, std::string name)
{
    SetValue(value, true, nullptr, true, true);
    mName = std::move(name);
}

bool NBoolParam::IsTrueWord(const std::string& text)
{
    return text == "1" || text == "true" || text == "yes" || text == "oui" || text == "ja";
}

void NBoolParam::SetValueAsString(std::string text, bool, void*, bool)
{
    SetValue(IsTrueWord(text));
}

void NBoolParam::SetDefaultValueAsString(std::string text)
{
    mDefault = IsTrueWord(text);
}

void NBoolParam::ResetToDefault()
{
    SetValue(mDefault, false, nullptr, true, true);
}

void NBoolParam::UpdateFromLink()
{
    const auto* twin = dynamic_cast<const NBoolParam*>(mLink);
    if (!mLinkEnabled || twin == nullptr) {
        return;
    }
    SetValue(twin->mValue, false, nullptr, true, false);
    mDefault = twin->mDefault;
}

void NBoolParam::AutoEnableLink()
{
    const auto* twin = dynamic_cast<const NBoolParam*>(mLink);
    ApplyAutoLink(twin != nullptr && twin->mValue == mValue);
}

void NBoolParam::WriteObject(std::shared_ptr<NUtils::NOutputStream> stream)
{
    NParam::WriteObject(stream);
    WriteFlag(*stream, mValue);
    WriteFlag(*stream, mDefault);
}

void NBoolParam::ReadObject(std::shared_ptr<NUtils::NInputStream> stream)
{
    const Header header = ReadHeader(*stream);
    const bool value = ReadFlag(*stream);
    const bool defaultValue = ReadFlag(*stream);
    ApplyHeader(header);
    mValue = value;
    mDefault = defaultValue;
}
