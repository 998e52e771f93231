// Which value of each operator page takes input, and from which user level: what a
// page offers the operator is an input, everything else it binds is output only.
#include "hmi/HmiToParamBroker.h"
#include "hmi/NUxInput.h"
#include "machine/NMachineParts.h"
#include "machine/NScheduler.h"
#include "machine/NUserManagement.h"
#include "pages/PageBirdView.h"
#include "pages/PageCycleMessage.h"
#include "pages/PageExit.h"
#include "pages/PageHome.h"
#include "pages/PageProduction.h"
#include "pages/PageVerification.h"
#include "params/NUIBoolParam.h"
#include "params/NUIListParam.h"
#include "tests/pages/PageTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace {

constexpr int BASE = NUserManagement::BASE;
constexpr int TECH = NUserManagement::TECH;

// The operator pages on the headless cycle, built as the start-up builds them.
class InputBindingsTest : public testing::Test {
protected:
    InputBindingsTest()
    {
        rig.Build(nullptr);
        // No input-event devices: the production page's barcode reader waits.
        rig.hmi.mRunner->SetOutput({"ls", "/dev/input"}, "");
        parts.mSimulationMode.SetValue(false);
        parts.CreateParts();
        viewType.AddItem("Doctor", "Doctor", 1);
        viewType.GoToID(1);
        prompt.Init(false, "PromptStartAfterNewJob");
        usePrevious.Init(false, "UsePreviousSettings");
        defaultFrame.AddItem("Plastic", "Plastic", 2);
        side.mParts = &parts;
        side.mViewType = &viewType;
        side.mPromptStartAfterNewJob = &prompt;
        side.mTraceDefaults.FrameUsePreviousSettings = &usePrevious;
        side.mTraceDefaults.FrameDefaultFrame = &defaultFrame;

        message = std::make_unique<PageCycleMessage>(&rig.cycle.mCycle->GetMessage(), rig.interface.get());
        home = std::make_unique<PageHome>(nullptr, rig.cycle.mCycle.get());
        home->CreatePage();
        exit = std::make_unique<PageExit>();
        birdView = std::make_unique<PageBirdView>(rig.cycle.mStatus);
        verification = std::make_unique<PageVerification>(rig.interface.get());
        production = std::make_unique<PageProduction>(side, rig.cycle.mStatus, rig.interface.get());
    }
    ~InputBindingsTest() override
    {
        rig.EndInput();
        production.reset();
        verification.reset();
        birdView.reset();
        exit.reset();
        home.reset();
        message.reset();
    }

    PageTest::PageRig rig;
    NScheduler scheduler;
    NMachineParts parts{&scheduler};
    NUIListParam viewType;
    NUIBoolParam prompt;
    NUIBoolParam usePrevious;
    NUIListParam defaultFrame;
    PageProduction::MachineSide side;
    std::unique_ptr<PageCycleMessage> message;
    std::unique_ptr<PageHome> home;
    std::unique_ptr<PageExit> exit;
    std::unique_ptr<PageBirdView> birdView;
    std::unique_ptr<PageVerification> verification;
    std::unique_ptr<PageProduction> production;
};

// What the pages offer the operator, and from which level.
const std::map<std::string, int> OFFERED = {
    {"amqp://page_cyclemessage_Response_Value", BASE},
    {"amqp://page_cyclemessage_doubleValueA_Value", BASE},
    {"amqp://page_cyclemessage_intValueA_Value", BASE},
    {"amqp://page_cyclemessage_listValueA_Value", BASE},
    {"amqp://page_cyclemessage_stringValueA_Value", BASE},
    {"amqp://page_exit_Command_Value", BASE},
    {"amqp://page_exit_ExitSW_Value", TECH},
    {"amqp://page_production_Command_Value", BASE},
    {"amqp://page_production_DBL_Value", BASE},
    {"amqp://page_production_StringJobNumber_Value", BASE},
    {"amqp://page_production_left_A_Value", BASE},
    {"amqp://page_production_left_BLower_Value", BASE},
    {"amqp://page_production_left_B_Value", BASE},
    {"amqp://page_production_left_C_Value", BASE},
    {"amqp://page_production_left_Curve_Value", BASE},
    {"amqp://page_production_left_ED_Value", BASE},
    {"amqp://page_production_right_A_Value", BASE},
    {"amqp://page_production_right_BLower_Value", BASE},
    {"amqp://page_production_right_B_Value", BASE},
    {"amqp://page_production_right_C_Value", BASE},
    {"amqp://page_production_right_Curve_Value", BASE},
    {"amqp://page_production_right_ED_Value", BASE},
    {"amqp://pagehome_Command_Value", BASE},
    {"amqp://pagehome_usr_Management__Command_Value", BASE},
    {"amqp://pagehome_usr_Management__Password_Value", BASE},
    {"amqp://pagehome_usr_Management__UserSelection_Value", BASE},
    {"amqp://system_Command_Value", BASE},
    {"amqp://system_CurrentPage_Value", BASE},
};

// What the pages only show: the cycle's state and times, the login's outcome, the
// verification icons, the production buttons' properties, the sizes and flags.
std::map<std::string, NUxInput> Expected()
{
    std::map<std::string, NUxInput> expected;
    for (const auto& [uri, level] : OFFERED) {
        expected.emplace(uri, NUxInput::Offered(level));
    }
    for (const char* uri : {
             "amqp://page_bird_view_AppName_Value",
             "amqp://page_bird_view_CycleState_Value",
             "amqp://page_cyclemessage_CancelButton_Value",
             "amqp://page_cyclemessage_NoButton_Value",
             "amqp://page_cyclemessage_OkButton_Value",
             "amqp://page_cyclemessage_YesButton_Value",
             "amqp://page_cyclemessage_cyclecontrol_CYCLE_ELAPSED_TIME_ElapsedTime_Value",
             "amqp://page_cyclemessage_cyclecontrol_CYCLE_ERROR_ALARM_HideError_Value",
             "amqp://page_cyclemessage_cyclecontrol_CYCLE_ERROR_CycleControlErrorText_Value",
             "amqp://page_cyclemessage_cyclecontrol_CYCLE_ESTIMATED_TIME_EstimatedCycleTime_Value",
             "amqp://page_cyclemessage_cyclecontrol_CYCLE_PROGRESS_ProgressPercent_Value",
             "amqp://page_cyclemessage_cyclecontrol_CYCLE_RECUT_ALARM_HideRecut_Value",
             "amqp://page_cyclemessage_text_Value",
             "amqp://page_production_(none)_Value",
             "amqp://page_production_DisablePageNavigation_Value",
             "amqp://page_production_left_abc_UILeftSizes_Value",
             "amqp://page_production_right_abc_UIRightSizes_Value",
             "amqp://page_verify_VerifcationString0_Value",
             "amqp://page_verify_VerifcationString1_Value",
             "amqp://page_verify_VerifcationString2_Value",
             "amqp://page_verify_VerifcationString3_Value",
             "amqp://page_verify_VerifcationString4_Value",
             "amqp://page_verify_VerifcationString5_Value",
             "amqp://pagehome_resetbtn_CycleRunning_Value",
             "amqp://pagehome_resetbtn_DisableSetupBtn_Value",
             "amqp://pagehome_setup_ShowSetup_Value",
             "amqp://pagehome_usr_Management__CheckResult_Value",
             "amqp://pagehome_usr_Management__ErrorMsg_Value",
             "amqp://pagehome_usr_Management__ShowErrorMsg_Value",
             "amqp://pagehome_usr_Management__UserLevel_Value",
             "amqp://pagehome_usr_Management__UserManagement_Value",
         }) {
        expected.emplace(uri, NUxInput::OutputOnly());
    }
    for (int n = 1; n <= 6; ++n) {
        const std::string button = "amqp://page_production_btn" + std::to_string(n);
        for (const char* property : {"Cmd", "Color", "Disabled", "Text", "Visible"}) {
            expected.emplace(button + "_" + button + property + "_Value", NUxInput::OutputOnly());
        }
    }
    return expected;
}

std::string Describe(const NUxInput& input)
{
    return input.IsOffered() ? "input from level " + std::to_string(input.GetLevel()) : "output only";
}

TEST_F(InputBindingsTest, EveryBoundValueTakesInputOnlyWhereThePageOffersIt)
{
    const std::map<std::string, NUxInput> bound = rig.hmi.In().Bindings();
    const std::map<std::string, NUxInput> expected = Expected();
    for (const auto& [uri, input] : bound) {
        const auto wanted = expected.find(uri);
        if (wanted == expected.end()) {
            ADD_FAILURE() << uri << " is bound (" << Describe(input) << ") but not in the table";
            continue;
        }
        EXPECT_EQ(Describe(input), Describe(wanted->second)) << uri;
    }
    for (const auto& [uri, input] : expected) {
        EXPECT_EQ(bound.count(uri), 1u) << uri << " is in the table but not bound";
    }
}

} // namespace
