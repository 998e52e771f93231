/*
 * Produces a record's content without any input bytes: the record's own read drives these
 * callbacks, and whether it takes or skips an offered field decides the next offer. A stack of
 * frames, one per open struct, remembers how far the offering has got at each level, while one
 * counter shared by all levels supplies the values. Calls must come in the usual Thrift order,
 * with a struct begun before its fields are asked for.
 */
#include "tests/libhmi/support/FillingProtocol.h"

#include <memory>

#include <thrift/transport/TBufferTransports.h>

namespace LibhmiTest {

using apache::thrift::protocol::TType;

namespace {

// The order in which a field id is offered; every wire type that a record field
// can have is in it.
const TType kOfferedTypes[] = {
    apache::thrift::protocol::T_BOOL,   apache::thrift::protocol::T_BYTE,   apache::thrift::protocol::T_I16,
    apache::thrift::protocol::T_I32,    apache::thrift::protocol::T_I64,    apache::thrift::protocol::T_DOUBLE,
    apache::thrift::protocol::T_STRING, apache::thrift::protocol::T_STRUCT, apache::thrift::protocol::T_LIST,
};
constexpr size_t kOfferedTypeCount = sizeof(kOfferedTypes) / sizeof(kOfferedTypes[0]);

} // namespace

// The base class wants a transport, so it gets an empty memory buffer; the read methods here never
// touch it.
FillingProtocol::FillingProtocol(int16_t withheldTopLevelId)
    : TVirtualProtocol<FillingProtocol>(std::make_shared<apache::thrift::transport::TMemoryBuffer>()),
      mWithheldTopLevelId(withheldTopLevelId)
{
}

void FillingProtocol::Fill(apache::thrift::TBase& record, int16_t withheldTopLevelId)
{
    FillingProtocol protocol(withheldTopLevelId);
    record.read(&protocol);
}

int64_t FillingProtocol::Next()
{
    return mCounter++;
}

uint32_t FillingProtocol::readStructBegin(std::string& name)
{
    name.clear();
    mFrames.emplace_back();
    return 0;
}

uint32_t FillingProtocol::readStructEnd()
{
    // The owner's frame is on top again, still marked as offered and not skipped, so its next
    // field begin moves on to the next id.
    mFrames.pop_back();
    return 0;
}

uint32_t FillingProtocol::readFieldBegin(std::string& name, TType& fieldType, int16_t& fieldId)
{
    name.clear();
    Frame& frame = mFrames.back();
    if (frame.mOffered) {
        // A skipped offer tries the next type; a taken one, or an id that no
        // type fits, moves on to the next id.
        frame.mOffered = false;
        // An i32 field at id 3 is skipped as bool, byte and i16, then taken at index 3; the
        // following call offers id 4, starting from bool again.
        if (frame.mSkipped && ++frame.mTypeIndex < kOfferedTypeCount) {
            frame.mSkipped = false;
        } else {
            frame.mSkipped = false;
            frame.mTypeIndex = 0;
            ++frame.mId;
        }
    }
    // Applies to the outermost record only; nested structs are still offered the same id.
    if (mFrames.size() == 1 && frame.mId == mWithheldTopLevelId) {
        ++frame.mId;
    }
    if (frame.mId > kLastOfferedId) {
        fieldType = apache::thrift::protocol::T_STOP;
        fieldId = 0;
        return 0;
    }
    frame.mOffered = true;
    fieldType = kOfferedTypes[frame.mTypeIndex];
    fieldId = frame.mId;
    return 0;
}

uint32_t FillingProtocol::readFieldEnd()
{
    return 0;
}

uint32_t FillingProtocol::readListBegin(TType& elemType, uint32_t& size)
{
    elemType = apache::thrift::protocol::T_STRUCT;
    size = mFrames.size() <= 2 ? 2 : 1;
    return 0;
}

uint32_t FillingProtocol::readListEnd()
{
    return 0;
}

uint32_t FillingProtocol::readBool(bool& value)
{
    value = Next() % 2 == 1;
    return 1;
}

uint32_t FillingProtocol::readBool(std::vector<bool>::reference value)
{
    value = Next() % 2 == 1;
    return 1;
}

uint32_t FillingProtocol::readByte(int8_t& value)
{
    value = static_cast<int8_t>(Next() % 100);
    return 1;
}

uint32_t FillingProtocol::readI16(int16_t& value)
{
    value = static_cast<int16_t>(Next() % 30000);
    return 2;
}

uint32_t FillingProtocol::readI32(int32_t& value)
{
    value = static_cast<int32_t>(Next());
    return 4;
}

uint32_t FillingProtocol::readI64(int64_t& value)
{
    const int64_t n = Next();
    // Both halves carry n, so a value cut to 32 bits shows: 3 becomes 12884901891.
    value = n * (int64_t{1} << 32) + n;
    return 8;
}

uint32_t FillingProtocol::readDouble(double& value)
{
    value = static_cast<double>(Next()) + 0.25;
    return 8;
}

uint32_t FillingProtocol::readString(std::string& value)
{
    value = "s" + std::to_string(Next()) + "\xC3\xA9";
    return static_cast<uint32_t>(value.size());
}

uint32_t FillingProtocol::readBinary(std::string& value)
{
    return readString(value);
}

uint32_t FillingProtocol::skip(TType)
{
    // Only the flag is set. No value is drawn, so rejected offers leave the counter alone.
    mFrames.back().mSkipped = true;
    return 0;
}

} // namespace LibhmiTest
