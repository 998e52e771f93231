/*
 * Checks that trace offsets agree in three places: the parameter, the unpackedSetup record, and
 * the settings file. Setting an offset scales it to hundredths and puts it into the record, whose
 * stored bytes are read back through StoredSetup. AddToSetupSystem then brings in the settings
 * file: a usable value there wins over the record, and without one the record's value is shown and
 * later saved. A last test covers the choice lists, labels and access levels of the frame and
 * pattern defaults.
 */
#include "tests/machine/MachineSettingsTestSupport.h"

#include "machine/NFrameTraceDefaults.h"
#include "machine/NPatternTraceDefaults.h"
#include "params/NSetupSystem.h"
#include "tracer/TracerRecords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using MachineTest::ReadAll;
using MachineTest::SettingsFolder;
using MachineTest::StoredSetup;
using MachineTest::WorkerOnBoard;
using MachineTest::WriteAll;

namespace {

// Puts the value together from the lowest byte up, so it depends on neither the host's byte order
// nor alignment; offsets such as 133 are odd. For 20000 the bytes are 32, 78, 0, 0. The caller
// must make sure that four bytes exist at the offset.
int32_t Int32At(const std::vector<uint8_t>& bytes, size_t offset)
{
    const uint8_t* at = bytes.data() + offset;
    // The top byte is widened to unsigned before the shift, because a set high bit would not fit
    // into an int. The final cast restores negative values.
    return static_cast<int32_t>(at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24));
}

// The file with the text of the first element of that name replaced.
std::string WithElementText(std::string file, const std::string& element, const std::string& text)
{
    // The search looks for the start of the tag and then for its end, so attributes in between are
    // kept. The element must exist in the file. Since only the start of the name is matched, a
    // longer name that begins alike and comes earlier would be taken instead.
    const size_t open = file.find(">", file.find("<" + element));
    const size_t close = file.find("<", open);
    return file.replace(open + 1, close - open - 1, text);
}

// Keeps the order of the list, so a comparison checks the order offered to the user as well as the
// ids.
std::vector<int> Ids(const NListParam& list)
{
    std::vector<int> ids;
    for (int i = 0; i < list.GetItemCount(); ++i) {
        ids.push_back(list.GetListItem(i)->mId);
    }
    return ids;
}

class TraceDefaultsTest : public testing::Test {
protected:
    // Declared before board, so the folder is set up first and goes last.
    SettingsFolder folder;
    WorkerOnBoard board;
};

TEST_F(TraceDefaultsTest, EveryOffsetIsStoredInHundredthsAtItsOffset)
{
    NFrameTraceDefaults defaults;
    // Ties each parameter to the position of its four bytes in the stored record. The positions
    // are not in the order of the names, so each pair has to be kept together.
    const struct {
        NScaledTracerIntParam* offset;
        size_t byte;
    } fields[] = {
        {defaults.mDBLOffset, 133},         {defaults.mFrameMetalCOffset, 137},
        {defaults.mFramePlaticCOffset, 145}, {defaults.mFrameMetalWrapCOffset, 141},
        {defaults.mFramePlasticWrapCOffset, 149}, {defaults.mPatternAOffset, 117},
        {defaults.mPatternBOffset, 121},    {defaults.mPatternCOffset, 97},
        {defaults.mBevelLensAOffset, 125},  {defaults.mBevelLensBOffset, 129},
        {defaults.mBevelLensCOffset, 105},  {defaults.mFrameAOffset, 109},
        {defaults.mFrameBOffset, 113},
    };
    int n = 0;
    for (const auto& field : fields) {
        // Gives each field its own value, 1.25, 2.25 and so on up to 13.25. Two swapped offsets
        // would then show up, as 125 and 225 for instance.
        field.offset->SetValue(1.25 + n++);
    }

    const std::vector<uint8_t> stored = StoredSetup();
    // Has to stop the test on a wrong size, because Int32At does not check its range.
    ASSERT_EQ(stored.size(), sizeof(SetupRecord));
    n = 0;
    for (const auto& field : fields) {
        EXPECT_EQ(Int32At(stored, field.byte), 125 + 100 * n++) << field.offset->GetName();
    }
}

TEST_F(TraceDefaultsTest, LimitsAreInclusiveAndAnEntryBeyondIsRefused)
{
    NFrameTraceDefaults defaults;
    // The limits differ: 200 either way for this offset, 1000 for the pattern C offset. Values on
    // the limit must pass without an exception.
    defaults.mDBLOffset->SetValue(-200.0);
    defaults.mDBLOffset->SetValue(200.0);
    defaults.mPatternCOffset->SetValue(-1000.0);
    defaults.mPatternCOffset->SetValue(1000.0);
    EXPECT_EQ(unpackedSetup.DBLOffset, 20000);
    EXPECT_EQ(unpackedSetup.PatternCOffset, 100000);

    // Refusal is by exception, and the last good value must survive in the parameter, in the
    // record and in the stored bytes.
    EXPECT_THROW(defaults.mDBLOffset->SetValue(200.5), NUtils::NWException);

    EXPECT_DOUBLE_EQ(defaults.mDBLOffset->GetValue(), 200.0);
    EXPECT_EQ(unpackedSetup.DBLOffset, 20000) << "never the default 0";
    EXPECT_EQ(Int32At(StoredSetup(), 133), 20000);
}

TEST_F(TraceDefaultsTest, AFirstStartShowsTheRecordAndWritesItIntoTheFile)
{
    // Set before the defaults exist and with no settings file present, so the 2.5 shown later can
    // only come from the record.
    unpackedSetup.FrameAOffset = 250;
    NFrameTraceDefaults defaults;
    defaults.AddToSetupSystem();

    EXPECT_DOUBLE_EQ(defaults.mFrameAOffset->GetValue(), 2.5);
    NSetupSystem::SaveParamGroups();

    const std::string file = ReadAll("setup/frametraceDefaults.xml");
    // The group and element names are matched letter by letter as they stand in the file; a
    // changed spelling would no longer find values already stored.
    EXPECT_NE(file.find("<ABCOffests"), std::string::npos) << file;
    const size_t group = file.find("<ABCOffests");
    const size_t end = file.find("</ABCOffests>");
    for (const char* name : {"DBLOffset", "FrameMetalCOffset", "FramePlaticCOffset", "FrameMetalWrapCOffset",
                             "FramePlasticWrapCOffset", "PatternAOffset", "PatternBOffset", "PatternCOffset",
                             "BevelLensAOffset", "BevelLensBOffset", "BevelLensCOffset", "FrameAOffset",
                             "FrameBOffset"}) {
        const size_t at = file.find(std::string("<") + name);
        // A name that is not found gives npos, which is larger than end, so this one condition
        // also catches an absent element.
        EXPECT_TRUE(at > group && at < end) << name;
    }
    for (const char* name : {"UsePreviousSettings", "DefaultEye", "DefaultFrame"}) {
        EXPECT_NE(file.find(std::string("<") + name), std::string::npos) << name;
    }
    EXPECT_NE(file.find(">2.5"), std::string::npos) << file;
}

TEST_F(TraceDefaultsTest, AStoredOffsetWinsAndABadOneDoesNotStopTheStart)
{
    {
        // Writes a complete file first, so that the edits below change two values in a real
        // layout.
        NFrameTraceDefaults defaults;
        defaults.AddToSetupSystem();
        NSetupSystem::SaveParamGroups();
    }
    std::string file = ReadAll("setup/frametraceDefaults.xml");
    file = WithElementText(file, "FrameAOffset", "1.75");
    // Far beyond the limit of 200, while the 1.75 above is valid. One file thus carries a good and
    // a bad entry.
    file = WithElementText(file, "DBLOffset", "999");
    WriteAll("setup/frametraceDefaults.xml", file);
    unpackedSetup.DBLOffset = 300;

    NFrameTraceDefaults defaults;
    // Matches the 300 already in the record, so parameter and record agree before the file is
    // read.
    defaults.mDBLOffset->SetValue(3.0);
    // A direct SetValue beyond the limits throws, but the same kind of value in the file must not:
    // it is passed over and the 3.0 stays.
    ASSERT_NO_THROW(defaults.AddToSetupSystem());

    EXPECT_EQ(unpackedSetup.FrameAOffset, 175) << "the file's value reaches the record";
    EXPECT_EQ(Int32At(StoredSetup(), 109), 175);
    EXPECT_EQ(unpackedSetup.DBLOffset, 300) << "a stored value beyond the limits is not taken";
    EXPECT_DOUBLE_EQ(defaults.mDBLOffset->GetValue(), 3.0);
}

TEST_F(TraceDefaultsTest, TheListsOfferTheirKindsAndNeedTheTechLevel)
{
    NFrameTraceDefaults frame;
    NPatternTraceDefaults pattern;

    // The first entry is also the one selected at the start: id 2, both eyes. The pattern list
    // below has no such entry and starts on 0.
    EXPECT_EQ(Ids(frame.mDefaultEye), (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(frame.mDefaultEye.GetId(), 2);
    EXPECT_EQ(frame.mDefaultEye.GetLabel(), "Both");
    EXPECT_EQ(Ids(frame.mDefaultFrame), (std::vector<int>{1, 2, 5, 6}));
    EXPECT_EQ(Ids(pattern.mDefaultEye), (std::vector<int>{0, 1}));
    EXPECT_EQ(pattern.mDefaultEye.GetId(), 0);
    // The order is deliberate data, not sorted: 4 is offered before 3.
    EXPECT_EQ(Ids(pattern.mDefaultFrame), (std::vector<int>{1, 2, 4, 3}));
    EXPECT_EQ(Ids(pattern.mDefaultPattern), (std::vector<int>{1, 2, 5}));
    EXPECT_EQ(pattern.mDefaultPattern.GetLabel(), "Beveled Lens");
    EXPECT_TRUE(frame.mUsePreviousSettings.GetValue());
    EXPECT_EQ(frame.mLabel, "Frame Trace Defaults");
    EXPECT_EQ(pattern.mLabel, "Pattern Trace Defaults");
    // Offsets are held as pointers and the other parameters as members, hence the mix with and
    // without an ampersand.
    for (const NUIParam* param : std::initializer_list<const NUIParam*>{
             &frame.mUsePreviousSettings, &frame.mDefaultEye, &frame.mDefaultFrame, frame.mFrameAOffset,
             &pattern.mUsePreviousSettings, &pattern.mDefaultEye, &pattern.mDefaultFrame, &pattern.mDefaultPattern}) {
        EXPECT_EQ(param->GetAccessLevel(), 1) << param->GetParamPart().GetName();
    }
    EXPECT_EQ(frame.mFrameAOffset->GetUILabel(), "Frame A Off.");
}

} // namespace
