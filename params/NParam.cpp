/*
 * Manages what the parameter types have in common: flags, name, the link to a twin and the leading
 * part of the binary form. A change is announced to the parameter's own observers, and
 * UpdateLinkedValue has the twin fetch the value itself through UpdateFromLink. Methods that touch
 * both sides of a link release one state lock before taking the other, so two threads working from
 * opposite ends cannot block each other. A binary header is read completely before ApplyHeader
 * changes anything.
 */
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
    // Initialising this static loads the message texts once, even with several threads, and before
    // the class id is first handed out for an exception.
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

std::string NParam::GetName() const
{
    const auto hold = LockState();
    return mName;
}

bool NParam::IsEmpty() const
{
    const auto hold = LockState();
    return mEmpty;
}

bool NParam::IsSet() const
{
    const auto hold = LockState();
    return mSet;
}

void NParam::SetSetFlag(bool raised)
{
    const auto hold = LockState();
    mSet = raised;
}

NParam::StoredForm NParam::TakeForSave()
{
    const auto hold = LockState();
    // The flag is lowered in the same lock that takes the text, so a value set afterwards raises
    // it again and is not missed by the next save.
    mSet = false;
    return StoredForm{ToString(), IsValid(), mEmpty};
}

bool NParam::ApplyStoredFlags(bool valid, bool empty)
{
    const auto hold = LockState();
    mEmpty = empty;
    // Stored as valid and empty, a parameter that stays valid when cleared gets a raised valid
    // flag, yet the result is false because there is no value to use.
    mValid = valid && !(mInvalidWhenCleared && empty);
    return valid && !empty;
}

NParam* NParam::EnabledLink() const
{
    const auto hold = LockState();
    return mLinkEnabled ? mLink.load() : nullptr;
}

void NParam::AnnounceChange(void* hint)
{
    // The hint goes only to this direct notification; the remembered one is reset so that an older
    // hint does not stay behind.
    mHint = nullptr;
    mChanged = true;
    NotifyObservers(this, hint);
}

void NParam::Clear()
{
    {
        const auto hold = LockState();
        mEmpty = true;
        mValid = !mInvalidWhenCleared;
    }
    AnnounceChange();
    NParam* twin = EnabledLink();
    if (twin == nullptr) {
        return;
    }
    {
        const auto hold = twin->LockState();
        twin->mEmpty = true;
        // Validity follows the twin's own setting, so after one Clear the two sides may differ in
        // it.
        twin->mValid = !twin->mInvalidWhenCleared;
    }
    twin->mHint = nullptr;
    twin->mChanged = true;
    twin->NotifyObservers();
}

// Requires a link: the callers come here only after SetLinkEnabled has returned true. The twin's
// changed flag is raised even if its value was already equal.
void NParam::PushToTwin()
{
    NParam* twin = nullptr;
    {
        const auto hold = LockState();
        twin = mLink;
    }
    twin->UpdateFromLink();
    twin->mHint = nullptr;
    twin->mChanged = true;
    twin->NotifyObservers();
}

// The result tells whether there is a twin, not whether the link is now on, which is why callers
// test their own argument as well.
bool NParam::SetLinkEnabled(bool enable)
{
    NParam* twin = nullptr;
    {
        const auto hold = LockState();
        twin = mLink;
        // A link is in force both ways or not at all.
        mLinkEnabled = twin != nullptr && enable;
    }
    if (twin == nullptr) {
        return false;
    }
    const auto hold = twin->LockState();
    twin->mLinkEnabled = enable;
    return true;
}

void NParam::EnableLink(bool enable, bool push)
{
    if (SetLinkEnabled(enable) && enable && push && !IsEmpty()) {
        PushToTwin();
    }
}

// Equal values switch the link on and push this side's value unless it is empty; unequal values
// switch it off and leave both as they are.
void NParam::ApplyAutoLink(bool equal)
{
    if (SetLinkEnabled(equal) && equal && !IsEmpty()) {
        PushToTwin();
    }
}

void NParam::UpdateLinkedValue() const
{
    // The overrides of UpdateFromLink take the value without passing it back, which ends the
    // exchange after one step.
    if (NParam* twin = EnabledLink()) {
        twin->UpdateFromLink();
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
    // Where long has 64 bits, "3000000000" arrives here unchanged and becomes 2147483647.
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
    // Reading stops at the first character that does not fit, so "1.5x" gives 1.5 and text without
    // a number gives 0.
    return std::strtod(text.c_str(), nullptr);
}

void NParam::WriteObject(std::shared_ptr<NUtils::NOutputStream> stream)
{
    WriteHeader(*stream, SnapshotHeader());
}

NParam::Header NParam::SnapshotHeader() const
{
    const auto hold = LockState();
    return Header{mValid, mEmpty, mInvalidWhenCleared, mName};
}

void NParam::WriteHeader(NUtils::NIoStream& stream, const Header& header) const
{
    // The order here must match ReadHeader; derived classes append their own numbers after the
    // name.
    WriteInt32(stream, mType);
    WriteFlag(stream, header.valid);
    WriteFlag(stream, header.empty);
    WriteFlag(stream, header.invalidWhenCleared);
    stream.WriteBinaryString(header.name);
}

void NParam::ReadObject(std::shared_ptr<NUtils::NInputStream> stream)
{
    ApplyHeader(ReadHeader(*stream));
}

NParam::Header NParam::ReadHeader(NUtils::NIoStream& stream) const
{
    const int32_t type = ReadInt32(stream);
    // Checked before the rest is read, since the numbers that follow the header depend on the
    // parameter's type.
    if (type != mType) {
        NUtils::NWStringVar variables("NAME", GetName());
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
    const auto hold = LockState();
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
        // The value 0x12345678 with width 4 is stored as 78 56 34 12. The width must not exceed
        // the 8 bytes of the buffer.
        bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
    }
    stream.Write(bytes, static_cast<uint64_t>(width));
}

uint64_t ReadLittleEndian(NUtils::NIoStream& stream, int width)
{
    uint64_t bits = 0;
    for (int i = 0; i < width; ++i) {
        // Widened before the shift, because the upper bytes of a double move by up to 56 bits, too
        // far for an int.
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
    // Copying the bits keeps every value exact, including NaN and negative zero.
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
    // Only the two bytes that WriteFlag produces are accepted; another one means the data does not
    // fit this layout.
    if (byte != 0x00 && byte != 0xFF) {
        throw NUtils::NWUtilsException(&stream, "IO_STREAM_OUT_OF_RANGE");
    }
    return byte == 0xFF;
}
