/*
 * Holds a text and its default under the state lock inherited from NParam. Assignment, Init, reset
 * and link updates all go through SetValue, which stores the text under the lock, then announces
 * it and updates the linked twin. ReadObject alone fills the fields directly.
 */
#include "params/NStringParam.h"

NStringParam& NStringParam::operator=(std::string text)
{
    SetValue(std::move(text));
    return *this;
}

NStringParam& NStringParam::operator=(const char* text)
{
    SetValue(text);
    return *this;
}

void NStringParam::Init(std::string defaultValue, std::string name)
{
    // Copied here and moved from only afterwards; the other order would store an emptied text as
    // the value.
    SetValue(defaultValue);
    const auto hold = LockState();
    mDefault = std::move(defaultValue);
    mName = std::move(name);
}

std::string NStringParam::GetValue() const
{
    const auto hold = LockState();
    return mValue;
}

std::string NStringParam::GetDefaultValue() const
{
    const auto hold = LockState();
    return mDefault;
}

bool NStringParam::IsValid() const
{
    const auto hold = LockState();
    // An empty text counts as invalid even right after it was set.
    return mValid && !mValue.empty();
}

void NStringParam::SetDefaultValueAsString(std::string text)
{
    const auto hold = LockState();
    mDefault = std::move(text);
}

bool NStringParam::IsSetToDefault() const
{
    const auto hold = LockState();
    return mValue == mDefault;
}

void NStringParam::SetValue(std::string text)
{
    {
        // The old text is freed under the lock too: no reader can still be copying it.
        const auto hold = LockState();
        mValue = std::move(text);
        mSet = true;
        mEmpty = false;
        mValid = true;
    }
    // Called after the lock is released, so that code reached from here can read this parameter.
    AnnounceChange();
    UpdateLinkedValue();
}

void NStringParam::SetValueAsString(std::string text, bool, void*, bool)
{
    SetValue(std::move(text));
}

void NStringParam::UpdateFromLink()
{
    // Null when no link is enabled and also when the twin is of another type; both leave the text
    // alone.
    const auto* twin = dynamic_cast<const NStringParam*>(EnabledLink());
    if (twin == nullptr) {
        return;
    }
    // Lowered meanwhile, or the twin would be told back.
    {
        const auto hold = LockState();
        mLinkEnabled = false;
    }
    SetValue(twin->GetValue());
    const auto hold = LockState();
    mLinkEnabled = true;
}

void NStringParam::AutoEnableLink()
{
    const auto* twin = dynamic_cast<const NStringParam*>(mLink.load());
    // The link is enabled only if both texts are equal at this moment.
    ApplyAutoLink(twin != nullptr && twin->GetValue() == GetValue());
}

void NStringParam::WriteObject(std::shared_ptr<NUtils::NOutputStream> stream)
{
    Header header;
    int32_t attribute = 0;
    std::string value;
    std::string defaultValue;
    {
        // Copied under the lock and written after it, so a slow stream holds up no reader.
        const auto hold = LockState();
        header = SnapshotHeader();
        attribute = mAttribute;
        value = mValue;
        defaultValue = mDefault;
    }
    WriteHeader(*stream, header);
    WriteInt32(*stream, attribute);
    stream->WriteBinaryString(value);
    stream->WriteBinaryString(defaultValue);
}

void NStringParam::ReadObject(std::shared_ptr<NUtils::NInputStream> stream)
{
    const Header header = ReadHeader(*stream);
    const int32_t attribute = ReadInt32(*stream);
    std::string value = stream->ReadBinaryString();
    std::string defaultValue = stream->ReadBinaryString();
    // Taken only after the whole record is read: a read that throws leaves the parameter as it
    // was. The order of the fields must match WriteObject.
    const auto hold = LockState();
    ApplyHeader(header);
    mAttribute = attribute;
    mValue = std::move(value);
    mDefault = std::move(defaultValue);
}
