// Bodies from outside that are cut short, lie about lengths and counts, nest too
// deep, or are damaged at random: each read ends with a Thrift exception, never
// with a crash or an allocation the body does not pay for.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <thrift/Thrift.h>
#include <thrift/protocol/TProtocolException.h>
#include <thrift/transport/TTransportException.h>

#include "libhmi/UxRecordCodec.h"
#include "tests/libhmi/WireBytes.h"
#include "tests/libhmi/support/RecordCatalog.h"

namespace {

using apache::thrift::TBase;
using apache::thrift::protocol::T_I32;
using apache::thrift::protocol::T_LIST;
using apache::thrift::protocol::T_STRING;
using apache::thrift::protocol::T_STRUCT;
using apache::thrift::protocol::TProtocolException;
using apache::thrift::transport::TTransportException;
using Kervanta::Services::Connector::UxRecordCodec;
using LibhmiTest::RecordCatalog;
using W = LibhmiTest::WireBytes;

// What a read of the body into a fresh record of the kind ended with: "read",
// "protocol:<type>", "transport:<type>", or "other" for anything a Thrift read
// must never throw.
std::string Outcome(const std::string& record, const std::string& body,
                    const UxRecordCodec::Limits& limits = UxRecordCodec::Limits())
{
    const std::unique_ptr<TBase> target = RecordCatalog::Find(record).mMake();
    try {
        UxRecordCodec::Decode(body, *target, limits);
        return "read";
    } catch (const TProtocolException& error) {
        return "protocol:" + std::to_string(error.getType());
    } catch (const TTransportException& error) {
        return "transport:" + std::to_string(error.getType());
    } catch (...) {
        // A std::bad_alloc or std::length_error from an unchecked length lands here, and so does a
        // Thrift exception of neither kind above.
        return "other";
    }
}

// These strings must stand above kBadBodies, which copies them while the globals are initialised
// in order of definition.
const std::string kEndOfFile = "transport:" + std::to_string(TTransportException::END_OF_FILE);
const std::string kSizeLimit = "protocol:" + std::to_string(TProtocolException::SIZE_LIMIT);
const std::string kNegativeSize = "protocol:" + std::to_string(TProtocolException::NEGATIVE_SIZE);
const std::string kInvalidData = "protocol:" + std::to_string(TProtocolException::INVALID_DATA);
const std::string kDepthLimit = "protocol:" + std::to_string(TProtocolException::DEPTH_LIMIT);
const std::string kUnknown = "protocol:" + std::to_string(TProtocolException::UNKNOWN);

class Truncated : public testing::TestWithParam<RecordCatalog::Kind> {};

TEST_P(Truncated, EveryCutOfAFilledBodyEndsTheReadWithAThriftError)
{
    const std::string body = UxRecordCodec::Encode(*RecordCatalog::Filled(GetParam()));
    // Long bodies are cut at 256 places spread over their length.
    const size_t step = body.size() <= 512 ? 1 : body.size() / 256;
    // The whole body is left out, as it would read without error. The step is rounded down: 1000
    // bytes give step 3 and 334 cuts, from 0 to 999.
    for (size_t length = 0; length < body.size(); length += step) {
        const std::string outcome = Outcome(GetParam().mName, body.substr(0, length));
        // A cut can leave a length or count larger than the body allows, or simply run out of
        // bytes, so either outcome is right. A missing required field cannot be the reason: the
        // last byte closes the outer record, and each cut removes at least that byte.
        EXPECT_TRUE(outcome == kEndOfFile || outcome == kSizeLimit) << "cut at " << length << ": " << outcome;
    }
}

INSTANTIATE_TEST_SUITE_P(UxRecords, Truncated, testing::ValuesIn(RecordCatalog::All()),
                         [](const testing::TestParamInfo<RecordCatalog::Kind>& info) { return info.param.mName; });

struct BadBody {
    const char* mName;
    const char* mRecord;
    std::string mBody;
    std::string mOutcome;
};

void PrintTo(const BadBody& bad, std::ostream* out)
{
    *out << bad.mName;
}

// A string field 1 that announces the given length and brings a few bytes.
std::string StringClaiming(int32_t length)
{
    // The body is 3 bytes of field header, 4 of length and 3 of text, with no stop byte. A length
    // of 6 is below the 10 bytes of the whole body but above the 3 that are left, which tells the
    // two checks apart.
    return W::Field(T_STRING, 1, W::I32(length)) + "abc";
}

// A list field 1 of records that announces the given count and brings one record.
std::string ListClaiming(int32_t count)
{
    return W::Field(T_LIST, 1, W::I8(T_STRUCT) + W::I32(count)) + W::Struct({});
}

// Writes the opening headers first and the stop bytes last. Depth 2 gives 0C 00 63 0C 00 63 00 00
// 00: two struct fields of id 99, a stop for each and one for the outer record.
std::string NestedUnknownStructs(int depth)
{
    std::string body;
    for (int level = 0; level < depth; ++level) {
        body += W::Field(T_STRUCT, 99, "");
    }
    return body + std::string(static_cast<size_t>(depth) + 1, '\x00');
}

// Entries called skipped put the bad length under an id the record lacks, so the skipping code has
// to check it as well. The byte 55 is no wire type: as a field type it ends in INVALID_DATA, as a
// list element type in UNKNOWN. The last two entries place the default depth limit between 40 and
// 200 levels; the accepted one sends field 1 first, because UxBool is refused without it.
const std::vector<BadBody> kBadBodies = {
    {"empty body", "UxGetSetValue", "", kEndOfFile},
    {"string longer than the whole body", "UxString", StringClaiming(0x7FFFFFFF), kSizeLimit},
    {"string of negative length", "UxString", StringClaiming(-1), kNegativeSize},
    {"string longer than what is left", "UxString", StringClaiming(6), kEndOfFile},
    {"skipped string longer than the body", "UxBool", W::Field(T_STRING, 7, W::I32(0x7FFFFFF0)) + "x", kSizeLimit},
    {"list count far above the limit", "UxCommandList", ListClaiming(0x7FFFFFFF), kSizeLimit},
    {"list of negative count", "UxCommandList", ListClaiming(-2), kNegativeSize},
    {"list count above the rest of the body", "UxCommandList", ListClaiming(500), kSizeLimit},
    {"skipped list of i32 above the body", "UxBool", W::Field(T_LIST, 9, W::I8(T_I32) + W::I32(100000)), kSizeLimit},
    {"field of no wire type", "UxBool", W::FromHex("55 00 01 00"), kInvalidData},
    {"skipped list of no element type", "UxBool", W::Field(T_LIST, 9, W::FromHex("55 00 00 00 01")), kUnknown},
    {"unknown records nested beyond the limit", "UxPage", NestedUnknownStructs(200), kDepthLimit},
    {"unknown records nested within the limit", "UxBool",
     W::Field(apache::thrift::protocol::T_BOOL, 1, W::Bool(true)) + NestedUnknownStructs(40), "read"},
};

class BadBodies : public testing::TestWithParam<BadBody> {};

TEST_P(BadBodies, ReadEndsWithTheMatchingThriftError)
{
    EXPECT_EQ(Outcome(GetParam().mRecord, GetParam().mBody), GetParam().mOutcome);
}

// Case names hold spaces, which test names may not, so the tests go by table position and PrintTo
// shows the name.
INSTANTIATE_TEST_SUITE_P(UxBodies, BadBodies, testing::ValuesIn(kBadBodies));

TEST(UxDecodeLimits, BodyAboveTheLimitIsRefusedUnread)
{
    UxRecordCodec::Limits limits;
    limits.mMaxBodyBytes = 7;
    // The body is a string field 1 of length 0 and a stop byte, 3 + 4 + 1 = 8 bytes. It is
    // complete, so at 7 the size limit alone can refuse it, and at 8 the limit itself is still
    // allowed.
    EXPECT_EQ(Outcome("UxPage", W::FromHex("0B 00 01 00 00 00 00 00"), limits), kSizeLimit);
    limits.mMaxBodyBytes = 8;
    EXPECT_EQ(Outcome("UxPage", W::FromHex("0B 00 01 00 00 00 00 00"), limits), "read");
}

// A cycle page with four widget groups of two widgets each: ten records in lists.
std::string CycleInfoBody()
{
    // Empty structs are accepted as widgets. The lists hold 4 groups and 4 * 2 widgets, 12
    // elements together, and the limits in the test below are set around that number.
    const std::string group = W::Struct(
        {W::Field(T_LIST, 1, W::List(T_STRUCT, {W::Struct({}), W::Struct({})})), W::Field(T_STRING, 2, W::String("g"))});
    return W::Struct({W::Field(T_STRUCT, 1, W::Struct({})),
                      W::Field(T_LIST, 2, W::List(T_STRUCT, {group, group, group, group}))});
}

TEST(UxDecodeLimits, EachListAndAllListsOfABodyHoldABoundedNumberOfRecords)
{
    UxRecordCodec::Limits limits;
    EXPECT_EQ(Outcome("UxPageSimpleCycle", CycleInfoBody(), limits), "read");

    limits.mMaxListElements = 3;
    EXPECT_EQ(Outcome("UxPageSimpleCycle", CycleInfoBody(), limits), kSizeLimit);

    limits.mMaxListElements = 4;
    limits.mMaxTotalListElements = 9;
    // No single list has more than 4 elements, so it is the sum over the nested lists, 12, that
    // exceeds 9.
    EXPECT_EQ(Outcome("UxPageSimpleCycle", CycleInfoBody(), limits), kSizeLimit);
    limits.mMaxTotalListElements = 12;
    EXPECT_EQ(Outcome("UxPageSimpleCycle", CycleInfoBody(), limits), "read");
}

TEST(UxDecodeLimits, NestingDepthFollowsTheLimit)
{
    UxRecordCodec::Limits limits;
    limits.mMaxDepth = 3;
    // The page (1), its cycle control (2) and an alarm (3) fit; the alarm's message (4) does not.
    const std::string body = W::Struct(
        {W::Field(T_STRUCT, 1, W::Struct({W::Field(T_STRUCT, 7, W::Struct({W::Field(T_STRUCT, 2, W::UxString("m"))}))})),
         W::Field(T_LIST, 2, W::List(T_STRUCT, {}))});
    EXPECT_EQ(Outcome("UxPageSimpleCycle", body, limits), kDepthLimit);
    limits.mMaxDepth = 4;
    // Depth no longer stops the read, so it gets as far as the check for required fields: the
    // alarm carries just its message and is refused for what it lacks.
    EXPECT_EQ(Outcome("UxPageSimpleCycle", body, limits), kInvalidData);
}

// Deterministic damage: overwrite, set to extremes, drop or repeat bytes.
std::string Damage(const std::string& body, uint32_t& seed)
{
    // An xorshift generator on 32 bits. It advances the caller's seed in place, so successive
    // calls give different damage and a run can be repeated exactly. The seed must not be 0, since
    // shifts and xors keep 0 at 0.
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    std::string damaged = body;
    const int edits = 1 + static_cast<int>(next() % 4);
    // Erasing can empty the body, and next() % 0 would be undefined, so the loop stops then.
    for (int edit = 0; edit < edits && !damaged.empty(); ++edit) {
        const size_t at = next() % damaged.size();
        switch (next() % 5) {
        case 0: damaged[at] = static_cast<char>(next() & 0xFF); break;
        // As the top byte of an i32, FF makes a length negative: 00 00 00 05 becomes FF 00 00 05,
        // which is -16777211. 7F in the next case makes it 2130706437.
        case 1: damaged[at] = '\xFF'; break;
        case 2: damaged[at] = '\x7F'; break;
        case 3: damaged.erase(at, 1 + next() % 8); break;
        default: damaged.insert(at, damaged.substr(at, 1 + next() % 8)); break;
        }
    }
    return damaged;
}

TEST(UxDamagedBodies, EveryReadEndsWellOrWithAThriftError)
{
    for (const char* record : {"UxCommand", "UxDataTreeListItem", "UxPageMessage", "UxRoundtable", "UxAlarmListTab"}) {
        const std::string body = UxRecordCodec::Encode(*RecordCatalog::Filled(RecordCatalog::Find(record)));
        // Set again for each record, so its rounds do not depend on the records before it. To
        // repeat round n the earlier rounds must run too, as each one moves the seed on.
        uint32_t seed = 2463534242u;
        for (int round = 0; round < 1500; ++round) {
            EXPECT_NE(Outcome(record, Damage(body, seed)), "other") << record << " round " << round;
        }
    }
}

} // namespace
