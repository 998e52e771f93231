#include "params/NParam.h"

#include "params/NParam_Language.h"
#include "utils/NWStringID.h"
#include "utils/NWStringVar.h"
#include "utils/NWUtilsException.h"

#include <climits>
#include <cstdlib>
#include <cstring>

void NParam_Language::DefineText()
{
    SetText("PARAM_TYPE_MISMATCH",
            "The parameter object read for %NAME% has the type code %READ% instead of %TYPE%.");
}

namespace {

const NUtils::NWClassID& ParamClass()
{
    static const NUtils::NWClassID id("ZDR", "NParam");
    static const bool loaded = [] {
        NParam_Language table;
        table.LoadText();
        return true;
    }();
    (void)loaded;
    return id;
}

} // namespace

NParam::NParam(int type, bool invalidWhenCleared) : mType(type), mInvalidWhenCleared(invalidWhenCleared)
{
}

NParam::~NParam()
{
    mLink = nullptr;
}

void NParam::AnnounceChange(void* hint)
{
    mHint = nullptr;
    mChanged = true;
    NotifyObservers(this, hint);
}

void NParam::Clear()
{
    mEmpty = true;
    mValid = !mInvalidWhenCleared;
    AnnounceChange();
    if (!mLinkEnabled || mLink == nullptr) {
        return;
    }
    NParam& twin = *mLink;
    twin.mEmpty = true;
    twin.mValid = !twin.mInvalidWhenCleared;
    twin.mHint = nullptr;
    twin.mChanged = true;
    twin.NotifyObservers();
}

void NParam::PushToTwin()
{
    mLink->UpdateFromLink();
    mLink->mHint = nullptr;
    mLink->mChanged = true;
    mLink->NotifyObservers();
}

void NParam::EnableLink(bool enable, bool push)
{
    if (mLink == nullptr) {
        mLinkEnabled = false;
        return;
    }
    // A link is in force both ways or not at all.
    mLinkEnabled = enable;
    mLink->mLinkEnabled = enable;
    if (enable && push && !mEmpty) {
        PushToTwin();
    }
}

void NParam::ApplyAutoLink(bool equal)
{
    if (mLink == nullptr) {
        mLinkEnabled = false;
        return;
    }
    mLinkEnabled = equal;
    mLink->mLinkEnabled = equal;
    if (equal && !mEmpty) {
        PushToTwin();
    }
}

void NParam::UpdateLinkedValue() const
{
    if (mLinkEnabled && mLink != nullptr) {
        mLink->UpdateFromLink();
    }
}

void NParam::StaticSetValueAsString(NParam* param, std::string text)
{
    param->SetValueAsString(std::move(text), false, nullptr, true);
}

void NParam::StaticSetDefaultValueAsString(NParam* param, std::string text)
{
    param->SetDefaultValueAsString(std::move(text));
}

int32_t NParam::TextToInt(const std::string& text)
{
    // The controller's long is 32 bits wide, where strtol saturates: a long text must not
    // wrap into the limits of a setting here either.
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    if (value < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

double NParam::TextToDouble(const std::string& text)
{
    return std::strtod(text.c_str(), nullptr);
}

void NParam::WriteObject(std::shared_ptr<NUtils::NOutputStream> stream)
{
    WriteInt32(*stream, mType);
    WriteFlag(*stream, mValid);
    WriteFlag(*stream, mEmpty);
    WriteFlag(*stream, mInvalidWhenCleared);
    stream->WriteBinaryString(mName);
}

void NParam::ReadObject(std::shared_ptr<NUtils::NInputStream> stream)
{
    ApplyHeader(ReadHeader(*stream));
}

NParam::Header NParam::ReadHeader(NUtils::NIoStream& stream) const
{
    const int32_t type = ReadInt32(stream);
    if (type != mType) {
        NUtils::NWStringVar variables("NAME", mName);
        variables.Set("READ", static_cast<int>(type));
        variables.Set("TYPE", static_cast<int>(mType));
        throw NUtils::NWException(NUtils::NWStringID(&ParamClass(), "PARAM_TYPE_MISMATCH"), variables);
    }
    Header header{};
    header.valid = ReadFlag(stream);
    header.empty = ReadFlag(stream);
    header.invalidWhenCleared = ReadFlag(stream);
    header.name = stream.ReadBinaryString();
    return header;
}

void NParam::ApplyHeader(const Header& header)
{
    mValid = header.valid;
    mEmpty = header.empty;
    mInvalidWhenCleared = header.invalidWhenCleared;
    mName = header.name;
}

namespace {

// Numbers go least significant byte first, whatever the host's byte order.
void WriteLittleEndian(NUtils::NIoStream& stream, uint64_t bits, int width)
{
    uint8_t bytes[8];
    for (int i = 0; i < width; ++i) {
        bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
    }
    stream.Write(bytes, static_cast<uint64_t>(width));
}

uint64_t ReadLittleEndian(NUtils::NIoStream& stream, int width)
{
    uint64_t bits = 0;
    for (int i = 0; i < width; ++i) {
        bits |= static_cast<uint64_t>(stream.ReadByte()) << (8 * i);
    }
    return bits;
}

} // namespace

void NParam::WriteInt32(NUtils::NIoStream& stream, int32_t value)
{
    WriteLittleEndian(stream, static_cast<uint32_t>(value), 4);
}

int32_t NParam::ReadInt32(NUtils::NIoStream& stream)
{
    return static_cast<int32_t>(static_cast<uint32_t>(ReadLittleEndian(stream, 4)));
}

void NParam::WriteDouble(NUtils::NIoStream& stream, double value)
{
    uint64_t bits = 0;
    static_assert(sizeof bits == sizeof value, "binary64 expected");
    std::memcpy(&bits, &value, sizeof bits);
    WriteLittleEndian(stream, bits, 8);
}

double NParam::ReadDouble(NUtils::NIoStream& stream)
{
    const uint64_t bits = ReadLittleEndian(stream, 8);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void NParam::WriteFlag(NUtils::NIoStream& stream, bool value)
{
    const uint8_t byte = value ? 0xFF : 0x00;
    stream.Write(&byte, 1);
}

bool NParam::ReadFlag(NUtils::NIoStream& stream)
{
    const uint8_t byte = stream.ReadByte();
    if (byte != 0x00 && byte != 0xFF) {
        throw NUtils::NWUtilsException(&stream, "IO_STREAM_OUT_OF_RANGE");
    }
    return byte == 0xFF;
}
