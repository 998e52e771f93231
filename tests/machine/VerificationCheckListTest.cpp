/*
 * Checks the six "verification done" flags of VerificationCheckList: their start values, which
 * flags a mark or a verification type switches, who is notified, and how they are saved. A mark
 * can name one flag or a group, and FirstDue then gives the lowest key whose flag is false. The
 * flags are compared as plain maps or key lists, so a flag changed by mistake shows up as well as
 * one that was missed. Values outlive a list only when NSetupSystem::Save runs while it exists.
 */
#include "tests/machine/MachineSettingsTestSupport.h"

#include "machine/VerificationCheckList.h"
#include "params/NSetupSystem.h"
#include "utils/NObserver.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using MachineTest::ReadAll;
using MachineTest::SettingsFolder;

namespace {

class CountingObserver : public NObserver {
public:
    void UpdateObserver(NObservable*, void*) override { ++mCalls; }
    int mCalls = 0;
};

// Copies the values out of the flag objects so that a whole state can be compared in one
// expectation.
std::map<int, bool> Flags(const VerificationCheckList& list)
{
    std::map<int, bool> flags;
    for (const auto& [key, flag] : list.mVerifications) {
        flags[key] = flag->GetValue();
    }
    return flags;
}

class VerificationCheckListTest : public testing::Test {
protected:
    SettingsFolder folder;
};

TEST_F(VerificationCheckListTest, AFirstStartFindsEveryVerificationDone)
{
    VerificationCheckList list;

    // An ASSERT, because the loop uses the key to index six names and must not run with more
    // entries.
    ASSERT_EQ(list.mVerifications.size(), 6U);
    const std::vector<std::string> names = {"VerifyFrameSizeDone",  "VerifyPatternSizeDone", "VerifyLensSizeDone",
                                            "VerifyFrameAxisRDone", "VerifyFrameAxisLDone",  "VerifyPatternAxisDone"};
    int key = 0;
    for (const auto& [listed, flag] : list.mVerifications) {
        EXPECT_EQ(listed, key);
        EXPECT_EQ(flag->GetName(), names[static_cast<size_t>(key)]);
        EXPECT_TRUE(flag->GetValue());
        ++key;
    }
    // -1 means that nothing is due; it cannot be mistaken for a flag, since keys start at 0.
    EXPECT_EQ(list.FirstDue(), -1);
}

TEST_F(VerificationCheckListTest, MarksSelectTheirGroups)
{
    // Keys follow the name list above, so ALL_FRAME covers the frame size, 0, and both frame axes,
    // 3 and 4. The cast values 10 and -1 match no mark and must leave every flag alone.
    const struct {
        VerificationCheckList::VERIFICATION mark;
        std::vector<int> cleared;
    } cases[] = {
        {VerificationCheckList::ALL, {0, 1, 2, 3, 4, 5}},
        {VerificationCheckList::ALL_FRAME, {0, 3, 4}},
        {VerificationCheckList::ALL_LENS, {2}},
        {VerificationCheckList::ALL_PATTERN, {1, 5}},
        {VerificationCheckList::FRAME_AXIS_LEFT, {4}},
        {VerificationCheckList::PATTERN_SIZE, {1}},
        {static_cast<VerificationCheckList::VERIFICATION>(10), {}},
        {static_cast<VerificationCheckList::VERIFICATION>(-1), {}},
    };
    VerificationCheckList list;
    for (const auto& testCase : cases) {
        // One list serves all cases, so each starts from all flags set; otherwise flags cleared by
        // an earlier case would remain.
        list.MarkVerification(VerificationCheckList::ALL, true);

        list.MarkVerification(testCase.mark, false);

        std::map<int, bool> expected;
        for (int key = 0; key < 6; ++key) {
            expected[key] = true;
        }
        for (const int key : testCase.cleared) {
            expected[key] = false;
        }
        EXPECT_EQ(Flags(list), expected) << "mark " << testCase.mark;
    }
}

TEST_F(VerificationCheckListTest, VerificationTypesMarkTheirGroups)
{
    const struct {
        int type;
        std::vector<int> cleared;
    } cases[] = {{1, {0, 1, 2, 3, 4, 5}}, {2, {0, 2, 3, 4}}, {3, {0, 1, 3, 4, 5}}, {4, {0, 3, 4}}, {9, {}}};
    VerificationCheckList list;
    for (const auto& testCase : cases) {
        list.MarkVerification(VerificationCheckList::ALL, true);

        list.MarkByVerificationType(testCase.type, false);

        std::vector<int> cleared;
        // The map is walked in ascending key order, so the collected keys can be compared directly
        // with the sorted lists above.
        for (const auto& [key, done] : Flags(list)) {
            if (!done) {
                cleared.push_back(key);
            }
        }
        EXPECT_EQ(cleared, testCase.cleared) << "type " << testCase.type;
    }
}

TEST_F(VerificationCheckListTest, MarkingAFlagToItsValueNotifiesNobody)
{
    VerificationCheckList list;
    CountingObserver observer;
    // Key 4 is the flag that FRAME_AXIS_LEFT marks.
    list.mVerifications[4]->AddObserver(&observer);

    list.MarkVerification(VerificationCheckList::FRAME_AXIS_LEFT, true);
    EXPECT_EQ(observer.mCalls, 0);

    list.MarkVerification(VerificationCheckList::FRAME_AXIS_LEFT, false);
    EXPECT_EQ(observer.mCalls, 1);
    EXPECT_EQ(list.FirstDue(), VerificationCheckList::FRAME_AXIS_LEFT);
    // The observer is destroyed before the list, so the flag must not keep its address.
    list.mVerifications[4]->RemoveObserver(&observer);
}

TEST_F(VerificationCheckListTest, FlagsSurviveARestartThroughTheirFile)
{
    {
        // The first list is gone before the second is built, so the second can get the cleared
        // flags only from the saved file. The save has to happen inside this scope.
        VerificationCheckList list;
        list.MarkVerification(VerificationCheckList::ALL_PATTERN, false);
        NSetupSystem::Save(false);
    }
    const std::string file = ReadAll("setup/verificationmap.xml");
    EXPECT_NE(file.find("VerifyPatternAxisDone"), std::string::npos) << file;

    VerificationCheckList list;

    EXPECT_FALSE(list.mVerifications[VerificationCheckList::PATTERN_SIZE]->GetValue());
    EXPECT_FALSE(list.mVerifications[VerificationCheckList::PATTERN_AXIS]->GetValue());
    EXPECT_TRUE(list.mVerifications[VerificationCheckList::FRAME_SIZE]->GetValue());
    // Keys 1 and 5 are both due; the lower one is reported.
    EXPECT_EQ(list.FirstDue(), VerificationCheckList::PATTERN_SIZE);
}

} // namespace
