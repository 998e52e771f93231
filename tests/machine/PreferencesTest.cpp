/*
 * Builds NPreferences on a settings folder and checks the initial values, the files written,
 * reading them back at the next start, and the rules that tie the verification settings together.
 * A helper registers, loads and saves the root group in the order of a first start; the tests then
 * read the XML as plain text or build a second NPreferences on the same folder. Tests of
 * visibility, counting and limits work on the object in memory and save nothing. The order of
 * elements is checked by searching for each text behind the one before.
 */
#include "tests/machine/MachineSettingsTestSupport.h"

#include "machine/NPreferences.h"
#include "params/NSetupSystem.h"
#include "utils/NObserver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using MachineTest::ReadAll;
using MachineTest::SettingsFolder;
using MachineTest::WriteAll;

namespace {

// Counts notifications and ignores who sent them, so it has to be attached to just the one
// parameter under test.
class CountingObserver : public NObserver {
public:
    void UpdateObserver(NObservable*, void*) override { ++mCalls; }
    int mCalls = 0;
};

// Positions of the texts in the file, in the order given; npos when one is missing.
std::vector<size_t> PositionsIn(const std::string& text, const std::vector<std::string>& parts)
{
    // Each search starts behind the previous match, so a text that stands only earlier in the file
    // counts as missing. The list ends at the first miss: with the second of three texts missing
    // it holds two positions, the last of them npos.
    std::vector<size_t> positions;
    size_t from = 0;
    for (const std::string& part : parts) {
        const size_t at = text.find(part, from);
        positions.push_back(at);
        if (at == std::string::npos) {
            break;
        }
        from = at + part.size();
    }
    return positions;
}

// Both conditions are needed: a miss in the middle makes the list shorter, while a miss of the
// last text leaves the length right and only the npos at the end tells. The parts must not be
// empty, because back() needs an element.
bool InOrder(const std::string& text, const std::vector<std::string>& parts)
{
    const std::vector<size_t> positions = PositionsIn(text, parts);
    return positions.size() == parts.size() && positions.back() != std::string::npos;
}

class NPreferencesTest : public testing::Test {
protected:
    // What the machine does with the root and what the setup thread's first pass writes.
    void SaveAsAtFirstStart(NPreferences& preferences)
    {
        // The group is registered under its file name first, since the load and the saves that
        // follow work on registered groups.
        NSetupSystem::AddParamGroup(NPreferences::FILE_NAME, &preferences);
        NSetupSystem::LoadParamGroup(NPreferences::FILE_NAME);
        NSetupSystem::Save(false);
        NSetupSystem::SaveParamGroups();
    }

    // Built before the body of each test runs, so an NPreferences made there finds the folder
    // ready, and it goes away only after that object.
    SettingsFolder folder;
};

TEST_F(NPreferencesTest, AFirstStartWritesEveryFileWithTheInitialValues)
{
    NPreferences preferences;
    SaveAsAtFirstStart(preferences);

    for (const char* file : {"preferences.xml", "jobhistorypreferences.xml", "commPreferences.xml",
                             "operatorPrompts.xml", "verificationpreferences.xml"}) {
        EXPECT_TRUE(std::filesystem::exists(std::string("setup/") + file)) << file;
    }
    // The values below are those of the constructor, because there was no file to load. They are
    // checked after the save, so writing them must not change them either.
    EXPECT_EQ(preferences.mViewType.GetId(), NPreferences::VIEW_DOCTOR);
    EXPECT_EQ(preferences.mTraceDelay.GetValue(), 0);
    EXPECT_EQ(preferences.mLabel, "View");
    const NOperatorPrompts& prompts = *preferences.mOperatorPrompts;
    EXPECT_TRUE(prompts.mPermitEntryOfJobNumber.GetValue());
    EXPECT_TRUE(prompts.mPromptStartAfterNewJob.GetValue());
    EXPECT_TRUE(prompts.mPromptDBLAfterSingleTrace.GetValue());
    EXPECT_TRUE(prompts.mPromptSendAfterTrace.GetValue());
    EXPECT_EQ(prompts.mBirdViewTimeout.GetValue(), 5);
    EXPECT_EQ(prompts.mBirdViewTimeout.GetUILabel(), "Screen Idle Timeout");
    const NVerificationPreferences& verification = *preferences.mVerificationPreferences;
    EXPECT_FALSE(verification.mVerifyOnStartup.GetValue());
    EXPECT_EQ(verification.mTraceCountTrigger.GetValue(), 200);
    // The trigger stays hidden as long as counting traces is switched off, which is how a first
    // start begins.
    EXPECT_FALSE(verification.mTraceCountTrigger.IsVisible());
    EXPECT_FALSE(verification.mTraceCounter.IsVisible());
    EXPECT_EQ(verification.mVerificationType.GetId(), NVerificationPreferences::TYPE_ALL);
    EXPECT_EQ(verification.mVerificationType.GetLabel(), "All");
    EXPECT_DOUBLE_EQ(verification.mCSizeTolerance.GetValue(), 0.2);
    EXPECT_EQ(verification.mCSizeTolerance.GetUILabel(), "C-Size Tolerance");
    // The switch needs access level 1 to be changed, while the counter is at level 0.
    EXPECT_EQ(verification.mVerifyOnStartup.GetAccessLevel(), 1);
    EXPECT_EQ(verification.mTraceCounter.GetAccessLevel(), 0);
    const NJobStoragePreferences& history = *preferences.mJobStoragePreferences;
    EXPECT_EQ(history.mMaxStorable.GetValue(), 1000);
    EXPECT_TRUE(history.mOverwriteWarning.GetValue());
    EXPECT_EQ(history.mSortOrder.GetId(), NJobStoragePreferences::SORT_NUMERICAL);
}

TEST_F(NPreferencesTest, FilesHoldTheirElementsInRegistrationOrder)
{
    NPreferences preferences;
    SaveAsAtFirstStart(preferences);

    const std::string comm = ReadAll("setup/commPreferences.xml");
    // The leading bracket matters: "<Serial" does not match inside "<USBSerial", so the search
    // begins in the right section. The closing tag as the last part shows that the elements before
    // it stand inside that section.
    const std::vector<std::string> serial = {"<Serial",          "PortEnabled", "DcsRoleType", "StripLeadingZeros",
                                             "IpAddress",        "Port",        "SimulationSerialPort",
                                             "BaudRate",         "Initialization", "Trcfmt",   "TrcNumPts",
                                             "TrcAngle",         "</Serial>"};
    EXPECT_TRUE(InOrder(comm, serial)) << comm;
    // Unlike the serial section, this one has a Connection element, between StripLeadingZeros and
    // IpAddress.
    const std::vector<std::string> ethernet = {"<Ethernet",  "PortEnabled", "DcsRoleType", "StripLeadingZeros",
                                               "Connection", "IpAddress",   "Port",        "</Ethernet>"};
    EXPECT_TRUE(InOrder(comm, ethernet)) << comm;
    EXPECT_TRUE(InOrder(comm, {"<USBSerial", "PortEnabled", "TrcAngle", "</USBSerial>"})) << comm;
    // Only the Ethernet section stores the connection choice.
    EXPECT_EQ(comm.find("<Connection"), comm.find("<Connection", comm.find("<Ethernet")));
    EXPECT_EQ(comm.find("<Connection", comm.find("</Ethernet>")), std::string::npos);

    const std::string prompts = ReadAll("setup/operatorPrompts.xml");
    EXPECT_TRUE(InOrder(prompts, {"PermitEntryOfJobNumber", "PromptStartAfterNewJob", "PromptDBLAfterSingleTrace",
                                  "PromptSendAfterTrace", "BirdViewTimeout"}))
        << prompts;
    const std::string verification = ReadAll("setup/verificationpreferences.xml");
    EXPECT_TRUE(InOrder(verification, {"VerifyOnStartup", "VerifyOnTraceCount", "TraceCountTrigger", "TraceCounter",
                                       "VerificationType", "CSizeTolerance"}))
        << verification;
    const std::string history = ReadAll("setup/jobhistorypreferences.xml");
    EXPECT_TRUE(InOrder(history, {"MaxStorable", "NumStored", "NumProtected", "Confirmation", "DefaultProtect",
                                  "SortOrder", "OverwriteWarning", "History", "JobNumberSearch"}))
        << history;
    EXPECT_TRUE(InOrder(ReadAll("setup/preferences.xml"), {"ViewType", "TraceDelay"}));
}

TEST_F(NPreferencesTest, StoredValuesReplaceTheInitialOnesAtTheNextStart)
{
    {
        // The inner block destroys the first object before the second is built, so what the second
        // shows must come from the files.
        NPreferences preferences;
        // The values are entered before the helper loads the group, so that load has to leave them
        // alone, or the initial values would be saved instead.
        preferences.mOperatorPrompts->mBirdViewTimeout.SetValue(-1);
        preferences.mOperatorPrompts->mPromptSendAfterTrace.SetValue(false);
        preferences.mVerificationPreferences->mTraceCountTrigger.SetValue(30);
        preferences.mCommPreferences->mEthernet.mPort.SetValue(40000);
        SaveAsAtFirstStart(preferences);
    }
    EXPECT_NE(ReadAll("setup/operatorPrompts.xml").find("<BirdViewTimeout"), std::string::npos);
    // Nothing calls LoadParamGroup for this object: building it must be enough to take over the
    // stored values.
    NPreferences preferences;

    EXPECT_EQ(preferences.mOperatorPrompts->mBirdViewTimeout.GetValue(), -1);
    // -1 is the lowest value allowed, so it must also count as valid after it was read from the
    // file and not just after an entry.
    EXPECT_TRUE(preferences.mOperatorPrompts->mBirdViewTimeout.IsValid());
    EXPECT_FALSE(preferences.mOperatorPrompts->mPromptSendAfterTrace.GetValue());
    EXPECT_EQ(preferences.mVerificationPreferences->mTraceCountTrigger.GetValue(), 30);
    EXPECT_EQ(preferences.mCommPreferences->mEthernet.mPort.GetValue(), 40000);
}

TEST_F(NPreferencesTest, CountingTracesShowsTheTriggerAndNotifiesOnlyOnAChange)
{
    NPreferences preferences;
    NVerificationPreferences& verification = *preferences.mVerificationPreferences;
    CountingObserver trigger;
    // The observer sits on the trigger, not on the switch, so a call means that the trigger
    // announced its own change of visibility.
    verification.mTraceCountTrigger.AddObserver(&trigger);

    verification.mVerifyOnTraceCount.SetValue(true);
    EXPECT_TRUE(verification.mTraceCountTrigger.IsVisible());
    EXPECT_EQ(trigger.mCalls, 1);

    verification.mVerifyOnTraceCount.SetValue(true);
    EXPECT_EQ(trigger.mCalls, 1) << "the same value again tells nobody";

    verification.mVerifyOnTraceCount.SetValue(false);
    EXPECT_FALSE(verification.mTraceCountTrigger.IsVisible());
    // One call for showing and one for hiding; setting true again in between added none.
    EXPECT_EQ(trigger.mCalls, 2);
    // The observer is declared after the preferences and so is destroyed first. It has to be taken
    // off before that, or the parameter would keep a pointer to it.
    verification.mTraceCountTrigger.RemoveObserver(&trigger);
}

TEST_F(NPreferencesTest, TheTraceAfterTheTriggerMakesTheVerificationsDue)
{
    NPreferences preferences;
    NVerificationPreferences& verification = *preferences.mVerificationPreferences;
    verification.mVerifyOnTraceCount.SetValue(true);

    // The trigger is at its initial 200, and the comparison is a strict one: traces 1 to 200 only
    // raise the counter.
    for (int trace = 1; trace <= 200; ++trace) {
        ASSERT_FALSE(verification.CountTrace()) << "trace " << trace;
    }
    EXPECT_EQ(verification.mTraceCounter.GetValue(), 200);

    // Trace 201 exceeds the trigger. The same call that reports the verifications as due sets the
    // counter back to 0, so the next round takes 201 traces again.
    EXPECT_TRUE(verification.CountTrace());
    EXPECT_EQ(verification.mTraceCounter.GetValue(), 0);
}

TEST_F(NPreferencesTest, WithoutTraceCountingNoTraceMakesThemDue)
{
    NPreferences preferences;
    NVerificationPreferences& verification = *preferences.mVerificationPreferences;
    // With a trigger of 0 the very first trace would exceed it, so only the switch, which is off,
    // keeps the result false.
    verification.mTraceCountTrigger.SetValue(0);

    EXPECT_FALSE(verification.CountTrace());
    EXPECT_FALSE(verification.CountTrace());
    // Traces are counted even while the switch is off, and the counter is not set back.
    EXPECT_EQ(verification.mTraceCounter.GetValue(), 2);
}

TEST_F(NPreferencesTest, BirdViewTimeoutLimitsAreInclusive)
{
    NPreferences preferences;
    NUIIntParam& timeout = preferences.mOperatorPrompts->mBirdViewTimeout;
    for (const int value : {-1, 30}) {
        timeout.SetValue(value);
        EXPECT_TRUE(timeout.IsValid()) << value;
    }
    // One step beyond each limit. Here SetValue does not throw, unlike the integer machine values;
    // the entry is only marked as not valid, so a caller has to ask IsValid().
    for (const int value : {-2, 31}) {
        timeout.SetValue(value);
        EXPECT_FALSE(timeout.IsValid()) << value;
    }
}

} // namespace
