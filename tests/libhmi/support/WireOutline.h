#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <thrift/TBase.h>
#include <thrift/protocol/TVirtualProtocol.h>

namespace LibhmiTest {

// An output protocol that keeps, of what a record writes, the record's name and
// its own fields (not the nested ones): id, name and wire type, the record name of
// a nested record and the element record name of a list. The binary protocol drops
// the names; keeping them lets a test compare a record with its field table.
class WireOutline : public apache::thrift::protocol::TVirtualProtocol<WireOutline> {
public:
    struct Field {
        int16_t mId = 0;
        std::string mName;
        apache::thrift::protocol::TType mType = apache::thrift::protocol::T_STOP;
        // The record written as the value or as the first list element.
        std::string mRecord;
    };

    WireOutline();

    // The outline of what the record writes.
    static WireOutline Of(const apache::thrift::TBase& record);

    const std::string& RecordName() const { return mRecordName; }
    const std::vector<Field>& Fields() const { return mFields; }
    // "1 value:bool, 2 value_URI:string": a nested record shows as its name, a
    // list as list<element record>.
    std::string Text() const;
    // The ids, "1 2 16".
    std::string Ids() const;

    uint32_t writeStructBegin(const char* name);
    uint32_t writeStructEnd();
    uint32_t writeFieldBegin(const char* name, apache::thrift::protocol::TType fieldType, int16_t fieldId);
    uint32_t writeFieldEnd();
    uint32_t writeFieldStop();
    uint32_t writeListBegin(apache::thrift::protocol::TType elemType, uint32_t size);
    uint32_t writeListEnd();
    uint32_t writeBool(bool value);
    uint32_t writeByte(int8_t value);
    uint32_t writeI16(int16_t value);
    uint32_t writeI32(int32_t value);
    uint32_t writeI64(int64_t value);
    uint32_t writeDouble(double value);
    uint32_t writeString(const std::string& value);
    uint32_t writeBinary(const std::string& value);

private:
    int mDepth = 0;
    std::string mRecordName;
    std::vector<Field> mFields;
};

} // namespace LibhmiTest
