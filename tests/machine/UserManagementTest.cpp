/*
 * Takes NUserManagement through logins, time-outs, retry pauses, code changes and restarts by
 * setting the same parameters a login dialog would set. The fixture installs a manual clock and
 * cheap hash settings before a test asks for the singleton, so minutes pass by advancing the clock
 * and hashing costs little. The login time-out is noticed in the background, so tests that expect
 * it poll with WaitUntil in real time. Codes persist only through NSetupSystem::Save, which has to
 * run before the instance is reset.
 */
#include "tests/machine/MachineSettingsTestSupport.h"

#include "machine/NUserManagement.h"
#include "params/NSetupSystem.h"
#include "params/NUIIntParam.h"
#include "params/NIntParam.h"
#include "utils/NManualTickClock.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

using MachineTest::ReadAll;
using MachineTest::SettingsFolder;
using MachineTest::WaitUntil;
using MachineTest::WriteAll;

namespace {

// Both codes have to equal the factory codes in the default Settings, because tests log in with
// them without configuring any.
const char* const kTechCode = "418273";
const char* const kAdminCode = "905516";

class NUserManagementTest : public testing::Test {
protected:
    void SetUp() override
    {
        NTickClock::Install(clock);
        // The cheapest hash keeps the tests quick; the cost is a setting.
        NUserManagement::Settings settings;
        settings.mOpsLimit = 1;
        settings.mMemLimit = 8192;
        NUserManagement::Configure(settings);
    }

    // What the home page's login dialog sends.
    static void Login(NUserManagement& users, int level, const std::string& code)
    {
        // The order matters: setting VERIFY starts the check with whatever level and code are
        // present at that moment. The result can be read as soon as this returns.
        users.mUserSelection.GoToID(level);
        users.mPassword.SetValue(code);
        users.mCommand.SetValue(NUserManagement::VERIFY);
    }

    // A new start of the program on the same setup folder.
    static NUserManagement& Restart()
    {
        // Saving comes first, since the new instance knows only what is in the folder. References
        // obtained before the reset must not be used after it.
        NSetupSystem::Save(false);
        NUserManagement::ResetInstance();
        return *NUserManagement::GetInstance();
    }

    SettingsFolder folder;
    std::shared_ptr<NManualTickClock> clock = std::make_shared<NManualTickClock>(5000000000);
};

TEST_F(NUserManagementTest, TheFactoryTechCodeOpensTechUntilTheLoginTimesOut)
{
    NUserManagement& users = *NUserManagement::GetInstance();
    ASSERT_EQ(users.GetCurrentLevel(), NUserManagement::BASE);

    Login(users, NUserManagement::TECH, kTechCode);

    EXPECT_EQ(users.GetCurrentLevel(), NUserManagement::TECH);
    EXPECT_EQ(users.mUserLevel.GetValue(), 1);
    // The message is shown for an accepted login as well, so this flag does not mean failure;
    // mCheckResult tells the two apart.
    EXPECT_TRUE(users.mShowErrorMsg.GetValue());
    EXPECT_EQ(users.mErrorMsg.GetValue(), "Credentials Accepted");
    EXPECT_TRUE(users.mCheckResult.GetValue());
    EXPECT_EQ(users.mPassword.GetValue(), "") << "the code does not stay in the dialog";

    clock->AdvanceMs(NUserManagement::LOGIN_TIMEOUT_MS - 1000);
    // The real pause gives the background timer a chance to end the login too early. The clock
    // stands 1000 ms before the time-out here, and the next step lands exactly on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(users.GetCurrentLevel(), NUserManagement::TECH);

    clock->AdvanceMs(1000);
    EXPECT_TRUE(WaitUntil([&] { return users.GetCurrentLevel() == NUserManagement::BASE; }));
    // The time-out also puts the dialog's selection back, not just the level in force.
    EXPECT_EQ(users.mUserSelection.GetId(), NUserManagement::BASE);
}

TEST_F(NUserManagementTest, ACodeOpensOnlyItsOwnLevel)
{
    NUserManagement& users = *NUserManagement::GetInstance();
    const struct {
        int level;
        const char* code;
    } refused[] = {{NUserManagement::ADMIN, kTechCode}, {NUserManagement::TECH, kAdminCode},
                   {NUserManagement::TECH, ""}, {NUserManagement::ADMIN, "905517"}};
    for (const auto& attempt : refused) {
        // Each refusal starts a pause. Advancing by the longest one makes sure the next code is
        // really checked; otherwise the message would ask to wait instead of "Invalid
        // Credentials".
        clock->AdvanceMs(NUserManagement::MAX_RETRY_DELAY_MS);

        Login(users, attempt.level, attempt.code);

        EXPECT_EQ(users.mErrorMsg.GetValue(), "Invalid Credentials") << attempt.level << " " << attempt.code;
        EXPECT_FALSE(users.mCheckResult.GetValue());
        EXPECT_TRUE(users.mShowErrorMsg.GetValue());
        EXPECT_EQ(users.GetCurrentLevel(), NUserManagement::BASE);
        EXPECT_EQ(users.mPassword.GetValue(), "");
    }
}

TEST_F(NUserManagementTest, OkWithBaseReturnsToBaseAtOnceAndCloseChangesNothing)
{
    NUserManagement& users = *NUserManagement::GetInstance();
    Login(users, NUserManagement::ADMIN, kAdminCode);
    ASSERT_EQ(users.GetCurrentLevel(), NUserManagement::ADMIN);

    // Choosing a level changes nothing by itself, and CLOSE leaves the login alone. Only the
    // VERIFY below acts on the selection, and for BASE it needs no code.
    users.mUserSelection.GoToID(NUserManagement::BASE);
    users.mCommand.SetValue(NUserManagement::CLOSE);
    EXPECT_EQ(users.GetCurrentLevel(), NUserManagement::ADMIN);

    users.mCommand.SetValue(NUserManagement::VERIFY);
    EXPECT_EQ(users.GetCurrentLevel(), NUserManagement::BASE);
    EXPECT_FALSE(users.mShowErrorMsg.GetValue());
    // The "Credentials Accepted" text from the Admin login must be gone as well.
    EXPECT_EQ(users.mErrorMsg.GetValue(), "");
    EXPECT_FALSE(users.IsLoginTimerRunning());
}

TEST_F(NUserManagementTest, ALaterLoginCancelsTheEarlierLoginsTimer)
{
    NUserManagement& users = *NUserManagement::GetInstance();
    Login(users, NUserManagement::TECH, kTechCode);
    clock->AdvanceMs(4 * 60000);
    Login(users, NUserManagement::ADMIN, kAdminCode);
    ASSERT_EQ(users.GetCurrentLevel(), NUserManagement::ADMIN);

    // The Tech login is now 5 min 1 s old, the Admin login only 1 min 1 s. Four minutes later the
    // Admin login is 5 min 1 s old too, which has to be past LOGIN_TIMEOUT_MS.
    clock->AdvanceMs(60000 + 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(users.GetCurrentLevel(), NUserManagement::ADMIN) << "the Tech login's time-out is gone";

    clock->AdvanceMs(4 * 60000);
    EXPECT_TRUE(WaitUntil([&] { return users.GetCurrentLevel() == NUserManagement::BASE; }));
}

TEST_F(NUserManagementTest, WrongCodesAreSlowedDownMoreAndMore)
{
    NUserManagement& users = *NUserManagement::GetInstance();
    Login(users, NUserManagement::TECH, "000000");
    ASSERT_EQ(users.mErrorMsg.GetValue(), "Invalid Credentials");

    // No time has passed since the wrong code, so even the right one is turned away, with a
    // message that contains "wait".
    Login(users, NUserManagement::TECH, kTechCode);
    EXPECT_EQ(users.GetCurrentLevel(), NUserManagement::BASE) << "refused unchecked within the pause";
    EXPECT_NE(users.mErrorMsg.GetValue().find("wait"), std::string::npos);

    // With F as the first delay, the second wrong code is checked at F. The right code is refused
    // at 2F and accepted at 3F, so the second pause is longer than F but at most 2F. The attempt
    // refused at 2F does not start a new pause, or 3F would be refused too.
    clock->AdvanceMs(NUserManagement::FIRST_RETRY_DELAY_MS);
    Login(users, NUserManagement::TECH, "111111");
    clock->AdvanceMs(NUserManagement::FIRST_RETRY_DELAY_MS);
    Login(users, NUserManagement::TECH, kTechCode);
    EXPECT_EQ(users.GetCurrentLevel(), NUserManagement::BASE) << "the second pause is longer";

    clock->AdvanceMs(NUserManagement::FIRST_RETRY_DELAY_MS);
    Login(users, NUserManagement::TECH, kTechCode);
    EXPECT_EQ(users.GetCurrentLevel(), NUserManagement::TECH);

    // After a success the next wrong code costs only the first delay again, so the right code
    // passes one F later.
    Login(users, NUserManagement::ADMIN, "222222");
    clock->AdvanceMs(NUserManagement::FIRST_RETRY_DELAY_MS);
    Login(users, NUserManagement::ADMIN, kAdminCode);
    EXPECT_EQ(users.GetCurrentLevel(), NUserManagement::ADMIN) << "an accepted code starts the count again";
}

TEST_F(NUserManagementTest, TheFileHoldsSaltedHashesAndNeverACode)
{
    NUserManagement::GetInstance();
    NSetupSystem::Save(false);

    const std::string file = ReadAll("setup/password.xml");
    // The search text leaves out the closing bracket because the element may carry attributes.
    EXPECT_NE(file.find("<TechPassE"), std::string::npos) << file;
    EXPECT_NE(file.find("<AdminPassE"), std::string::npos) << file;
    EXPECT_LT(file.find("<TechPassE"), file.find("<AdminPassE"));
    // This is the prefix of an encoded Argon2id hash, which carries its own salt and cost values.
    EXPECT_NE(file.find("$argon2id$"), std::string::npos) << file;
    EXPECT_EQ(file.find(kTechCode), std::string::npos);
    EXPECT_EQ(file.find(kAdminCode), std::string::npos);
    const NUserManagement& users = *NUserManagement::GetInstance();
    EXPECT_NE(users.mTechPassE.GetValue(), users.mAdminPassE.GetValue());

    NUserManagement& again = Restart();
    // A salted hash cannot be compared with an expected text, so the saved file is tested by
    // verifying the codes against it after a restart.
    EXPECT_TRUE(again.CheckCode(NUserManagement::TECH, kTechCode));
    EXPECT_TRUE(again.CheckCode(NUserManagement::ADMIN, kAdminCode));
}

TEST_F(NUserManagementTest, ChangedCodesAloneOpenAfterTheNextStart)
{
    NUserManagement& users = *NUserManagement::GetInstance();
    users.SetTechCode("111222");
    users.SetAdminCode("333444");

    NUserManagement& again = Restart();

    EXPECT_EQ(ReadAll("setup/password.xml").find("111222"), std::string::npos);
    Login(again, NUserManagement::TECH, kTechCode);
    EXPECT_EQ(again.GetCurrentLevel(), NUserManagement::BASE);
    // The refused factory code has started a pause, which must be over before the new code is
    // tried.
    clock->AdvanceMs(NUserManagement::MAX_RETRY_DELAY_MS);
    Login(again, NUserManagement::TECH, "111222");
    EXPECT_EQ(again.GetCurrentLevel(), NUserManagement::TECH);
    EXPECT_TRUE(again.CheckCode(NUserManagement::ADMIN, "333444"));
    EXPECT_FALSE(again.CheckCode(NUserManagement::ADMIN, kAdminCode));
}

TEST_F(NUserManagementTest, AnEmptyCodeCannotBeSet)
{
    NUserManagement& users = *NUserManagement::GetInstance();
    const std::string before = users.mTechPassE.GetValue();

    EXPECT_THROW(users.SetTechCode(""), NUtils::NWException);
    EXPECT_THROW(users.SetAdminCode(""), NUtils::NWException);

    // Unchanged text proves that nothing was stored before the throw: hashing again with a new
    // salt would give different text even for the same code.
    EXPECT_EQ(users.mTechPassE.GetValue(), before);
    EXPECT_TRUE(users.CheckCode(NUserManagement::TECH, kTechCode));
    EXPECT_FALSE(users.CheckCode(NUserManagement::TECH, ""));
}

TEST_F(NUserManagementTest, AFileInTheShiftedFormIsReadAndRewrittenHashed)
{
    NUserManagement::GetInstance();
    NSetupSystem::Save(false);
    // The instance is dropped after the file is written and before it is edited, so the next
    // GetInstance has to read the edited file.
    NUserManagement::ResetInstance();
    // For example '1' is 49 and becomes 66, 'B'; '6' is 54 and becomes 71, 'G'.
    const std::string shifted = "BCDEFG"; // "123456" with every code raised by 17
    std::string file = ReadAll("setup/password.xml");
    // Only the text between the Tech tags is replaced; the attributes and the Admin hash stay. The
    // replacement reads "$1BCDEFG$2", which works because a letter follows "$1"; a digit there
    // could be taken as part of the group number.
    file = std::regex_replace(file, std::regex(R"((<TechPassE[^>]*>)[^<]*(</TechPassE>))"), "$1" + shifted + "$2");
    WriteAll("setup/password.xml", file);

    NUserManagement& users = *NUserManagement::GetInstance();

    EXPECT_TRUE(users.CheckCode(NUserManagement::TECH, "123456"));
    EXPECT_TRUE(users.CheckCode(NUserManagement::ADMIN, kAdminCode));
    // The old form is accepted on reading, but the file itself changes only with this save.
    NSetupSystem::Save(false);
    const std::string rewritten = ReadAll("setup/password.xml");
    EXPECT_EQ(rewritten.find(shifted), std::string::npos) << rewritten;
    EXPECT_NE(rewritten.find("$argon2id$"), std::string::npos);
}

TEST_F(NUserManagementTest, TheFactoryCodesAreSettings)
{
    // These settings replace the ones from SetUp as a whole, so the low cost has to be given
    // again. They must be in place before GetInstance, which the check of the new code depends on.
    NUserManagement::Settings settings;
    settings.mOpsLimit = 1;
    settings.mMemLimit = 8192;
    settings.mFactoryTechCode = "246810";
    NUserManagement::Configure(settings);

    const NUserManagement& users = *NUserManagement::GetInstance();

    EXPECT_TRUE(users.CheckCode(NUserManagement::TECH, "246810"));
    EXPECT_FALSE(users.CheckCode(NUserManagement::TECH, kTechCode));
    EXPECT_TRUE(users.CheckCode(NUserManagement::ADMIN, kAdminCode));
}

TEST_F(NUserManagementTest, AsDeliveredTheHashUsesTheInteractiveCost)
{
    NUserManagement::Configure(NUserManagement::Settings());

    NUserManagement& users = *NUserManagement::GetInstance();

    // In the encoded hash m is the memory in KiB, so 65536 is 64 MiB, and t is the number of
    // passes. The login below therefore runs at full cost.
    EXPECT_NE(users.mTechPassE.GetValue().find("$m=65536,t=2,"), std::string::npos) << users.mTechPassE.GetValue();
    Login(users, NUserManagement::TECH, kTechCode);
    EXPECT_EQ(users.GetCurrentLevel(), NUserManagement::TECH);
}

TEST_F(NUserManagementTest, TheInputPathAsksForTheLevelOfAParameter)
{
    NUserManagement& users = *NUserManagement::GetInstance();
    NUIIntParam protectedValue;
    protectedValue.Init(0, 0, 10, "Protected");
    // Level 1 is what mUserLevel shows after a Tech login, so this value is closed at BASE and
    // opens below. The value with no level set and the plain NIntParam are open from the start.
    protectedValue.mAccessLevel = 1;
    NUIIntParam openValue;
    openValue.Init(0, 0, 10, "Open");
    NIntParam plain;
    plain.Init(0, 0, 10, "Plain");

    EXPECT_FALSE(users.MayChange(protectedValue));
    EXPECT_TRUE(users.MayChange(openValue));
    EXPECT_TRUE(users.MayChange(plain));
    EXPECT_TRUE(users.IsLevelAllowed(0));
    EXPECT_FALSE(users.IsLevelAllowed(2));

    Login(users, NUserManagement::TECH, kTechCode);

    EXPECT_TRUE(users.MayChange(protectedValue));
    EXPECT_TRUE(users.IsLevelAllowed(1));
    EXPECT_FALSE(users.IsLevelAllowed(2));
}

} // namespace
