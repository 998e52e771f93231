/*
 * Pins down the byte form in which parameters are written and checks that reading takes it back or
 * refuses it as a whole. Small helpers turn a parameter into bytes, bytes into an input stream and
 * a failed read into its message key, so the tests mostly compare plain byte vectors. Exact
 * layouts come first, then a mixed sequence through one stream, then cut and altered objects. For
 * the refused reads, the bytes of the target before and after serve as its snapshot.
 */
#include "Recorder.h"

#include "params/NAngleParam.h"
#include "params/NBoolParam.h"
#include "params/NDoubleParam.h"
#include "params/NIntParam.h"
#include "params/NListParam.h"
#include "params/NStringParam.h"
#include "params/NUIButtonParam.h"
#include "params/NUIIntParam.h"
#include "params/NUIStringParam.h"
#include "utils/NWException.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using ParamTest::Recorder;

namespace {

// As a snapshot this covers only what WriteObject writes: the set flag and the observers, for
// instance, are not part of it.
std::vector<uint8_t> Bytes(NParam& param)
{
    auto stream = std::make_shared<NUtils::NOutputStream>();
    param.WriteObject(stream);
    return {stream->mBuffer.begin(), stream->mBuffer.end()};
}

// Reading uses the stream up, so each read gets a new one.
std::shared_ptr<NUtils::NInputStream> StreamOf(const std::vector<uint8_t>& bytes)
{
    auto stream = std::make_shared<NUtils::NInputStream>();
    stream->Write(bytes.data(), bytes.size());
    return stream;
}

// The key of the exception that reading `bytes` into `param` raises, or "" without one.
std::string ReadFailure(NParam& param, const std::vector<uint8_t>& bytes)
{
    // Only NWException is turned into a key; another exception type leaves the helper and fails
    // the test.
    try {
        param.ReadObject(StreamOf(bytes));
    } catch (const NUtils::NWException& e) {
        return e.GetMessage().GetKey();
    }
    return "";
}

// Default 1, minimum 0, maximum 10 and value 5 all differ, so two swapped fields would show up in
// the bytes.
void MakeSampleInt(NIntParam& param)
{
    param.Init(1, 0, 10, "x");
    param.SetValue(5);
}

} // namespace

TEST(ParamBinaryTest, IntegerSampleIsTwentyFiveBytes)
{
    NIntParam param(false);
    MakeSampleInt(param);

    // Four bytes of type code, then the valid, empty and invalid-when-cleared flags, the name with
    // its closing zero, and minimum, maximum, value and default as four-byte integers, lowest byte
    // first: 4 + 3 + 2 + 16 = 25. A raised flag is 0xFF, a lowered one 0x00.
    const std::vector<uint8_t> expected = {0x01, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x78, 0x00,
                                           0x00, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x05,
                                           0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
    EXPECT_EQ(Bytes(param), expected);

    NIntParam copy;
    Recorder recorder;
    copy.AddObserver(&recorder);
    copy.ReadObject(StreamOf(expected));
    EXPECT_EQ(copy.GetName(), "x");
    EXPECT_TRUE(copy.IsValid());
    EXPECT_FALSE(copy.mEmpty);
    EXPECT_FALSE(copy.mInvalidWhenCleared);
    EXPECT_EQ(copy.mMin, 0);
    EXPECT_EQ(copy.mMax, 10);
    EXPECT_EQ(copy.GetValue(), 5);
    EXPECT_EQ(copy.mDefault, 1);
    // Reading fills the fields silently: no observer is told and the set flag stays down.
    EXPECT_EQ(recorder.Count(), 0);
    EXPECT_FALSE(copy.mSet);
}

TEST(ParamBinaryTest, ValuePartsByClass)
{
    NStringParam text;
    text.mName = "t";
    EXPECT_EQ(Bytes(text), (std::vector<uint8_t>{0x03, 0, 0, 0, 0xFF, 0xFF, 0xFF, 't', 0, 32, 0, 0, 0, 0, 0}));

    NUIButtonParam button;
    button.mName = "b";
    // A button has no value part, so the object ends after the name: 4 + 3 + 2 bytes.
    EXPECT_EQ(Bytes(button), (std::vector<uint8_t>{0x0C, 0, 0, 0, 0xFF, 0xFF, 0x00, 'b', 0}));

    NBoolParam flag;
    flag.Init(true, "f");
    // The value part of a bool is two more flag bytes in the same 0xFF and 0x00 coding.
    EXPECT_EQ(Bytes(flag), (std::vector<uint8_t>{0x00, 0, 0, 0, 0xFF, 0x00, 0xFF, 'f', 0, 0xFF, 0x00}));

    NDoubleParam length;
    length.Init(-2, -2, 1.5, "");
    const std::vector<uint8_t> bytes = Bytes(length);
    // The empty name still takes its closing zero, which makes the header 4 + 3 + 1 = 8 bytes.
    // Four doubles of eight bytes follow, with the minimum at offset 8 and the maximum at 16.
    ASSERT_EQ(bytes.size(), 8u + 32u);
    // -2.0 is C000000000000000 and 1.5 is 3FF8000000000000, least significant byte first.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 8, bytes.begin() + 16),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0x00, 0xC0}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 16, bytes.begin() + 24),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0xF8, 0x3F}));
}

TEST(ParamBinaryTest, MixedSequenceReadsBackInTheSameOrder)
{
    NBoolParam flag;
    flag.Init(true, "Flag");
    NIntParam count;
    count.Init(3, -10, 10, "Count");
    count.SetValue(-7);
    NDoubleParam length;
    length.Init(0.5, 0, 2, "Length");
    length.SetValue(1.25);
    NAngleParam tilt;
    tilt.InitAngle(NAngle(0.25), NAngle(-1.0), NAngle(1.0), "Tilt");
    NStringParam name;
    name.Init("default", "Name");
    name.SetValue("value with blanks");
    NListParam list;
    list.AddItem("a", "", 1);
    list.AddItem("b", "", 2);
    list.GoToID(2);
    NUIIntParam level;
    level.Init(2, 0, 5, "Level");
    NUIButtonParam button;
    button.mName = "Go";
    // The objects follow one another in a single stream, so each reader must consume exactly its
    // own bytes or the next one starts in the wrong place.
    std::vector<NParam*> written = {&flag, &count, &length, &tilt, &name, &list, &level, &button};

    auto stream = std::make_shared<NUtils::NOutputStream>();
    for (NParam* param : written) {
        param->WriteObject(stream);
    }
    auto input = std::make_shared<NUtils::NInputStream>();
    input->mBuffer = stream->mBuffer;

    NBoolParam flag2;
    NIntParam count2;
    NDoubleParam length2;
    NAngleParam tilt2;
    NStringParam name2;
    NListParam list2;
    NUIIntParam level2;
    NUIButtonParam button2;
    // Must list the same classes in the same order as the written ones, since each object checks
    // the type code it meets.
    std::vector<NParam*> read = {&flag2, &count2, &length2, &tilt2, &name2, &list2, &level2, &button2};
    for (NParam* param : read) {
        param->ReadObject(input);
    }

    EXPECT_TRUE(input->IsEmpty());
    for (size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(written[i]->GetName());
        // Writing the copy again compares every stored field at once; the getters below then
        // confirm a few values directly.
        EXPECT_EQ(Bytes(*read[i]), Bytes(*written[i]));
    }
    EXPECT_TRUE(flag2.GetValue());
    EXPECT_EQ(count2.GetValue(), -7);
    EXPECT_EQ(length2.GetValue(), 1.25);
    EXPECT_EQ(tilt2.GetValue(), 0.25);
    EXPECT_EQ(name2.GetValue(), "value with blanks");
    EXPECT_EQ(name2.GetDefaultValue(), "default");
    EXPECT_EQ(list2.GetCurrentIndex(), 1);
    EXPECT_EQ(list2.GetId(), 0); // the position only: no items travel
    // The level was never set after Init, so its value is the default given there.
    EXPECT_EQ(level2.GetValue(), 2);
}

TEST(ParamBinaryTest, TruncatedObjectIsRefusedAndLeavesTheParameterAsItWas)
{
    // A factory instead of a finished parameter, because each cut needs a fresh target.
    struct Subject {
        const char* story;
        std::function<std::unique_ptr<NParam>()> make;
    };
    const Subject subjects[] = {
        {"int",
         [] {
             auto p = std::make_unique<NIntParam>(false);
             MakeSampleInt(*p);
             return p;
         }},
        {"double",
         [] {
             auto p = std::make_unique<NDoubleParam>();
             p->Init(1.5, -3, 3, "Length");
             return p;
         }},
        {"bool",
         [] {
             auto p = std::make_unique<NBoolParam>();
             p->Init(true, "Flag");
             return p;
         }},
        {"text",
         [] {
             auto p = std::make_unique<NStringParam>();
             p->Init("abc", "Name");
             return p;
         }},
        {"list",
         [] {
             auto p = std::make_unique<NListParam>();
             p->AddItem("a", "", 1);
             p->mName = "List";
             return p;
         }},
    };
    for (const Subject& s : subjects) {
        const std::vector<uint8_t> bytes = Bytes(*s.make());
        // Stops one short of the full size, as a complete object would be read without an error.
        // The integer sample gives 25 cuts, from 0 to 24 bytes.
        for (size_t length = 0; length < bytes.size(); ++length) {
            SCOPED_TRACE(std::string(s.story) + " cut at " + std::to_string(length));
            std::unique_ptr<NParam> target = s.make();
            // Name and valid flag are made to differ from the sample. If they were equal, a read
            // that applied them before failing would leave the same bytes and go unnoticed.
            target->mName = "target";
            target->mValid = !target->mValid;
            const std::vector<uint8_t> before = Bytes(*target);

            const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(length));
            // An integer cut at 20 bytes ends inside the value, long after the name was complete.
            // Even then nothing already read may reach the parameter.
            EXPECT_EQ(ReadFailure(*target, cut), "IO_STREAM_EMPTY");

            EXPECT_EQ(Bytes(*target), before);
        }
    }
}

TEST(ParamBinaryTest, CorruptedObjectIsRefusedAndLeavesTheParameterAsItWas)
{
    NIntParam sample(false);
    MakeSampleInt(sample);
    const std::vector<uint8_t> good = Bytes(sample);
    struct Corruption {
        const char* story;
        size_t offset;
        uint8_t byte;
        const char* key;
    };
    // Offsets 4 to 6 are the three flags, which accept nothing but 0x00 and 0xFF. Offset 0 is the
    // lowest byte of the type code.
    const Corruption cases[] = {
        {"valid flag 0x01", 4, 0x01, "IO_STREAM_OUT_OF_RANGE"},
        {"empty flag 0x7F", 5, 0x7F, "IO_STREAM_OUT_OF_RANGE"},
        {"invalid-when-cleared flag 0xFE", 6, 0xFE, "IO_STREAM_OUT_OF_RANGE"},
        {"type code of a double", 0, 0x02, "PARAM_TYPE_MISMATCH"},
        {"type code of a UI integer", 0, 0x07, "PARAM_TYPE_MISMATCH"},
    };
    for (const Corruption& c : cases) {
        SCOPED_TRACE(c.story);
        std::vector<uint8_t> bytes = good;
        bytes[c.offset] = c.byte;
        NIntParam target;
        // Default, limits and name all differ from the sample, so any field taken over would
        // change the bytes.
        target.Init(4, 2, 6, "target");
        const std::vector<uint8_t> before = Bytes(target);

        EXPECT_EQ(ReadFailure(target, bytes), c.key);

        EXPECT_EQ(Bytes(target), before);
    }
}

TEST(ParamBinaryTest, CorruptFlagInsideTheValuePartIsRefused)
{
    NBoolParam flag;
    flag.Init(true, "Flag");
    std::vector<uint8_t> bytes = Bytes(flag);
    // The last byte is a flag of the value part, so everything before it, the name included, is
    // well formed. The target must still show the name of a fresh parameter.
    bytes.back() = 0x01;
    NBoolParam target;
    EXPECT_EQ(ReadFailure(target, bytes), "IO_STREAM_OUT_OF_RANGE");
    EXPECT_EQ(target.GetName(), "(none)");
}

TEST(ParamBinaryTest, MismatchExplainsItself)
{
    NBoolParam flag;
    flag.Init(true, "Flag");
    NIntParam count;
    count.mName = "Count";
    try {
        count.ReadObject(StreamOf(Bytes(flag)));
        // Without this, a read that raises nothing would let the test pass unchecked.
        FAIL() << "no exception";
    } catch (const NUtils::NWException& e) {
        // The message names the parameter that was reading, not the one that had been written:
        // Count expects code 1 and meets the 0 of a bool.
        EXPECT_EQ(e.ToString(), "ZDR_NParam_PARAM_TYPE_MISMATCH : The parameter object read for Count has the type "
                                "code 0 instead of 1.");
    }
}
