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
    SetValue(defaultValue);
    mDefault = std::move(defaultValue);
    mName = std::move(name);
}

void NStringParam::SetValue(std::string text)
{
    mValue = std::move(text);
    mSet = true;
    mEmpty = false;
    mValid = true;
    AnnounceChange();
    UpdateLinkedValue();
}

void NStringParam::SetValueAsString(std::string text, bool, void*, bool)
{
    SetValue(std::move(text));
}

void NStringParam::UpdateFromLink()
{
    const auto* twin = dynamic_cast<const NStringParam*>(mLink);
    if (!mLinkEnabled || twin == nullptr) {
        return;
    }
    // Lowered meanwhile, or the twin would be told back.
    mLinkEnabled = false;
    SetValue(twin->mValue);
    mLinkEnabled = true;
}

void NStringParam::AutoEnableLink()
{
    const auto* twin = dynamic_cast<const NStringParam*>(mLink);
    ApplyAutoLink(twin != nullptr && twin->mValue == mValue);
}

void NStringParam::WriteObject(std::shared_ptr<NUtils::NOutputStream> stream)
{
    NParam::WriteObject(stream);
    WriteInt32(*stream, mAttribute);
    stream->WriteBinaryString(mValue);
    stream->WriteBinaryString(mDefault);
}

void NStringParam::ReadObject(std::shared_ptr<NUtils::NInputStream> stream)
{
    const Header header = ReadHeader(*stream);
    const int32_t attribute = ReadInt32(*stream);
    std::string value = stream->ReadBinaryString();
    std::string defaultValue = stream->ReadBinaryString();
    ApplyHeader(header);
    mAttribute = attribute;
    mValue = std::move(value);
    mDefault = std::move(defaultValue);
}
