/*
 * Turns one pass of a record's own write method into a list of its top-level fields, which can
 * then be rendered as text. Of hands a fresh protocol to the record, whose begin and end calls
 * move mDepth; fields are collected at depth 1, and a record that starts at depth 2 gives its name
 * to the field collected last. The values themselves are dropped, so each write method returns 0
 * bytes.
 */
#include "tests/libhmi/support/WireOutline.h"

#include <memory>

#include <thrift/transport/TBufferTransports.h>

namespace LibhmiTest {

using apache::thrift::protocol::TType;

namespace {

// A list whose elements are not records leaves mRecord empty and so shows as "list<>".
std::string TypeText(const WireOutline::Field& field)
{
    switch (field.mType) {
    case apache::thrift::protocol::T_BOOL: return "bool";
    case apache::thrift::protocol::T_BYTE: return "i8";
    case apache::thrift::protocol::T_I16: return "i16";
    case apache::thrift::protocol::T_I32: return "i32";
    case apache::thrift::protocol::T_I64: return "i64";
    case apache::thrift::protocol::T_DOUBLE: return "double";
    case apache::thrift::protocol::T_STRING: return "string";
    case apache::thrift::protocol::T_STRUCT: return field.mRecord;
    case apache::thrift::protocol::T_LIST: return "list<" + field.mRecord + ">";
    default: return "type" + std::to_string(static_cast<int>(field.mType));
    }
}

} // namespace

// The base class wants a transport, so it gets a memory buffer, though no method here puts bytes
// into it.
WireOutline::WireOutline()
    : TVirtualProtocol<WireOutline>(std::make_shared<apache::thrift::transport::TMemoryBuffer>())
{
}

WireOutline WireOutline::Of(const apache::thrift::TBase& record)
{
    WireOutline outline;
    record.write(&outline);
    return outline;
}

std::string WireOutline::Text() const
{
    std::string text;
    for (const Field& field : mFields) {
        if (!text.empty()) {
            text += ", ";
        }
        text += std::to_string(field.mId) + " " + field.mName + ":" + TypeText(field);
    }
    return text;
}

std::string WireOutline::Ids() const
{
    std::string text;
    for (const Field& field : mFields) {
        if (!text.empty()) {
            text += " ";
        }
        text += std::to_string(field.mId);
    }
    return text;
}

uint32_t WireOutline::writeStructBegin(const char* name)
{
    ++mDepth;
    if (mDepth == 1) {
        // Writing record A with a list of two B reaches depth 1 for A, then 2 for each B: the
        // first B fills mRecord, the second finds it filled. Records inside B come at depth 3 and
        // change nothing.
        mRecordName = name;
    } else if (mDepth == 2 && !mFields.empty() && mFields.back().mRecord.empty()) {
        mFields.back().mRecord = name;
    }
    return 0;
}

uint32_t WireOutline::writeStructEnd()
{
    --mDepth;
    return 0;
}

uint32_t WireOutline::writeFieldBegin(const char* name, TType fieldType, int16_t fieldId)
{
    if (mDepth == 1) {
        Field field;
        field.mId = fieldId;
        field.mName = name;
        field.mType = fieldType;
        mFields.push_back(field);
    }
    return 0;
}

uint32_t WireOutline::writeFieldEnd()
{
    return 0;
}

uint32_t WireOutline::writeFieldStop()
{
    return 0;
}

uint32_t WireOutline::writeListBegin(TType, uint32_t)
{
    return 0;
}

uint32_t WireOutline::writeListEnd()
{
    return 0;
}

uint32_t WireOutline::writeBool(bool)
{
    return 0;
}

uint32_t WireOutline::writeByte(int8_t)
{
    return 0;
}

uint32_t WireOutline::writeI16(int16_t)
{
    return 0;
}

uint32_t WireOutline::writeI32(int32_t)
{
    return 0;
}

uint32_t WireOutline::writeI64(int64_t)
{
    return 0;
}

uint32_t WireOutline::writeDouble(double)
{
    return 0;
}

uint32_t WireOutline::writeString(const std::string&)
{
    return 0;
}

uint32_t WireOutline::writeBinary(const std::string&)
{
    return 0;
}

} // namespace LibhmiTest
