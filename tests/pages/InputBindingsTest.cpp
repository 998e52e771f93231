// Which value of each operator page takes input, and from which user level: what a
// page offers the operator is an input, everything else it binds is output only; and
// no button the screen shows enabled is turned down for want of the level.
#include "hmi/HmiToParamBroker.h"
#include "hmi/NUxInput.h"
#include "machine/NCounters.h"
#include "machine/NMachineParts.h"
#include "machine/NScheduler.h"
#include "machine/NUserManagement.h"
#include "pages/PageAdvCalibration.h"
#include "pages/PageBackupRestore.h"
#include "pages/PageBirdView.h"
#include "pages/PageCalibration.h"
#include "pages/PageCycleMessage.h"
#include "pages/PageCounters.h"
#include "pages/PageCyclePreferences.h"
#include "pages/PageDiagnostics.h"
#include "pages/PageExit.h"
#include "pages/PageHome.h"
#include "pages/PageLogFiles.h"
#include "pages/PageMaintenance.h"
#include "pages/PageProduction.h"
#include "pages/PageSoftwareUpdate.h"
#include "pages/PageSupport.h"
#include "pages/PageVerification.h"
#include "params/NUIBoolParam.h"
#include "params/NUIListParam.h"
#include "tests/pages/PageTestSupport.h"
#include "tests/tracer/WorkerTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// Short names for the two user levels the tables below are written in. The last test depends on
// TECH being offered strictly more than BASE, and on SHUTDOWN being enabled at TECH and disabled
// at BASE. The ADMIN level is spelled out where it is used, because no table entry asks for it.
constexpr int BASE = NUserManagement::BASE;
constexpr int TECH = NUserManagement::TECH;

// The operator pages on the headless cycle, built as the start-up builds them.
class InputBindingsTest : public testing::Test {
protected:
    InputBindingsTest()
    {
        // The build has to come first: the lines below dereference the rig's cycle and hand its
        // status and interface to the page constructors.
        rig.Build(nullptr);
        // No input-event devices: the production page's barcode reader waits.
        rig.hmi.mRunner->SetOutput({"ls", "/dev/input"}, "");
        // Set before CreateParts(), so that the parts come into being with simulation already off.
        // The expected table lists values bound for these parts, such as the barcode reader's
        // HasReader, so the way they are created here decides what the first test finds bound.
        parts.mSimulationMode.SetValue(false);
        parts.CreateParts();
        // The entry must be in the list before GoToID(1) can select it by its id 1.
        viewType.AddItem("Doctor", "Doctor", 1);
        viewType.GoToID(1);
        prompt.Init(false, "PromptStartAfterNewJob");
        usePrevious.Init(false, "UsePreviousSettings");
        defaultFrame.AddItem("Plastic", "Plastic", 2);
        // The production page takes its machine values through this struct of plain addresses.
        // They point at members of the fixture, so they must be filled in before the page is
        // constructed below, and what they point at has to outlive the page.
        side.mParts = &parts;
        side.mViewType = &viewType;
        side.mPromptStartAfterNewJob = &prompt;
        side.mTraceDefaults.FrameUsePreviousSettings = &usePrevious;
        side.mTraceDefaults.FrameDefaultFrame = &defaultFrame;

        message = std::make_unique<PageCycleMessage>(&rig.cycle.mCycle->GetMessage(), rig.interface.get());
        home = std::make_unique<PageHome>(nullptr, rig.cycle.mCycle.get());
        // Of the pages constructed in this body, the home page is the one that needs a second call
        // after its constructor. The others are used as their constructors leave them.
        home->CreatePage();
        exit = std::make_unique<PageExit>(rig.interface.get());
        birdView = std::make_unique<PageBirdView>(rig.cycle.mStatus);
        verification = std::make_unique<PageVerification>(rig.interface.get());
        production = std::make_unique<PageProduction>(side, rig.cycle.mStatus, rig.interface.get());

        // The set-up pages come last because they are given the machine parts, which CreateParts()
        // has filled by now.
        setup = std::make_unique<PageTest::SetupPages>(rig, parts);
    }
    // Input is ended first, so that none is handed to a page while it is being taken down. The
    // pages then go in the reverse of the order they were built in, while the rig, the parts and
    // the parameters they were given still exist. Those are plain members, which C++ destroys
    // after this body has run. A page added to the constructor needs its reset here, at the
    // mirrored place.
    ~InputBindingsTest() override
    {
        rig.EndInput();
        setup.reset();
        production.reset();
        verification.reset();
        birdView.reset();
        exit.reset();
        home.reset();
        message.reset();
    }

    // Members are built in the order they are declared and destroyed in the reverse of it. The rig
    // stands first, so it is there before the rest and goes after the rest.
    PageTest::PageRig rig;
    NScheduler scheduler;
    // Takes the address of the scheduler, which therefore has to stay declared above it.
    NMachineParts parts{&scheduler};
    NUIListParam viewType;
    NUIBoolParam prompt;
    NUIBoolParam usePrevious;
    NUIListParam defaultFrame;
    // Holds addresses of the parameters and parts declared above it and owns none of them.
    PageProduction::MachineSide side;
    std::unique_ptr<PageCycleMessage> message;
    std::unique_ptr<PageHome> home;
    std::unique_ptr<PageExit> exit;
    std::unique_ptr<PageBirdView> birdView;
    std::unique_ptr<PageVerification> verification;
    std::unique_ptr<PageProduction> production;
    std::unique_ptr<PageTest::SetupPages> setup;

    // Every page the start-up builds, as the UX server is given it.
    std::vector<const UxPage*> Pages() const
    {
        // The pointers are borrowed from the fixture and hold as long as it lives. The last test
        // presses just what it finds through this list, so a page that is built but not entered
        // here has its bindings checked by the first test while its buttons go unpressed. The list
        // runs to sixteen pages: six held by the fixture itself and ten by the set-up pages.
        return {message.get(),
                home.get(),
                exit.get(),
                birdView.get(),
                verification.get(),
                production.get(),
                setup->mDiagnostics.get(),
                setup->mMaintenance.get(),
                setup->mCounterPage.get(),
                setup->mBackupRestore.get(),
                setup->mCalibration.get(),
                setup->mLogFiles.get(),
                setup->mCyclePreferences.get(),
                setup->mAdvCalibration.get(),
                setup->mSupport.get(),
                setup->mSoftwareUpdate.get()};
    }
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
    {"amqp://page_exit_Restart_Value", TECH},
    {"amqp://page_exit_Shutdown_Value", TECH},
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
    // The set-up pages: the command strings their buttons write, the archive and
    // update selections, the editable counter limits, the preferences and the
    // machine values (at the level each parameter asks for).
    {"amqp://backuprestore_Command_Value", BASE},
    {"amqp://pageSoftwareUpdate_Command_Value", BASE},
    {"amqp://pageSoftwareUpdate_NewOnly_Value", BASE},
    {"amqp://pageSoftwareUpdate_OnlineSoftware_Value", BASE},
    {"amqp://pageSoftwareUpdate_USB_Value", BASE},
    {"amqp://page_adv_calibration_Command_Value", BASE},
    {"amqp://page_adv_calibration_MachineValues_Calibration_root__LFrameBevelPos_Value", TECH},
    {"amqp://page_adv_calibration_MachineValues_Calibration_root__LeftEyeAxisOff_Value", TECH},
    {"amqp://page_adv_calibration_MachineValues_Calibration_root__LensBevelPos_Value", TECH},
    {"amqp://page_adv_calibration_MachineValues_Calibration_root__LensSizeOff_Value", TECH},
    {"amqp://page_adv_calibration_MachineValues_Calibration_root__PatternBevelPos_Value", TECH},
    {"amqp://page_adv_calibration_MachineValues_Calibration_root__PatternLensAxisAdj_Value", TECH},
    {"amqp://page_adv_calibration_MachineValues_Calibration_root__PatternSizeOff_Value", TECH},
    {"amqp://page_adv_calibration_MachineValues_Calibration_root__RFrameBevelPos_Value", TECH},
    {"amqp://page_adv_calibration_MachineValues_Calibration_root__RadiusCompSlopeF_Value", TECH},
    {"amqp://page_adv_calibration_MachineValues_Calibration_root__RadiusCompSlopeP_Value", TECH},
    {"amqp://page_adv_calibration_MachineValues_Calibration_root__RightEyeAxisOff_Value", TECH},
    {"amqp://page_adv_calibration_MachineValues_Calibration_root__RimlessBevelPos_Value", TECH},
    {"amqp://page_adv_calibration_MachineValues_Calibration_root__SizeOff1_Value", TECH},
    {"amqp://page_adv_calibration_MachineValues_Calibration_root__SizeOff2_Value", TECH},
    {"amqp://page_adv_calibration_MachineValues_FrameBias_root__MetalFrameRBias_Value", TECH},
    {"amqp://page_adv_calibration_MachineValues_FrameBias_root__MetalFrameSpeed_Value", TECH},
    {"amqp://page_adv_calibration_MachineValues_FrameBias_root__MetalFrameZBias_Value", TECH},
    {"amqp://page_adv_calibration_MachineValues_FrameBias_root__MetalWrapFrameRBias_Value", TECH},
    {"amqp://page_adv_calibration_MachineValues_FrameBias_root__MetalWrapFrameSpeed_Value", TECH},
    {"amqp://page_adv_calibration_MachineValues_FrameBias_root__MetalWrapFrameZBias_Value", TECH},
    {"amqp://page_adv_calibration_MachineValues_FrameBias_root__PlasticFrameRBias_Value", TECH},
    {"amqp://page_adv_calibration_MachineValues_FrameBias_root__PlasticFrameSpeed_Value", TECH},
    {"amqp://page_adv_calibration_MachineValues_FrameBias_root__PlasticFrameZBias_Value", TECH},
    {"amqp://page_adv_calibration_MachineValues_FrameBias_root__PlasticWrapFrameRBias_Value", TECH},
    {"amqp://page_adv_calibration_MachineValues_FrameBias_root__PlasticWrapFrameSpeed_Value", TECH},
    {"amqp://page_adv_calibration_MachineValues_FrameBias_root__PlasticWrapFrameZBias_Value", TECH},
    {"amqp://page_adv_calibration_MachineValues_PatternBias_root__BevelRBias_Value", TECH},
    {"amqp://page_adv_calibration_MachineValues_PatternBias_root__BevelSpeed_Value", TECH},
    {"amqp://page_adv_calibration_MachineValues_PatternBias_root__BevelZBias_Value", TECH},
    {"amqp://page_adv_calibration_MachineValues_PatternBias_root__PatternRBias_Value", TECH},
    {"amqp://page_adv_calibration_MachineValues_PatternBias_root__PatternSpeed_Value", TECH},
    {"amqp://page_adv_calibration_MachineValues_PatternBias_root__PatternZBias_Value", TECH},
    {"amqp://page_adv_calibration_MachineValues_PatternBias_root__RimlessRBias_Value", TECH},
    {"amqp://page_adv_calibration_MachineValues_PatternBias_root__RimlessSpeed_Value", TECH},
    {"amqp://page_adv_calibration_MachineValues_PatternBias_root__RimlessZBias_Value", TECH},
    {"amqp://page_adv_calibration_MachineValues_RLMovement_root__KPValue_Value", TECH},
    {"amqp://page_adv_calibration_MachineValues_RLMovement_root__LeftFinalSpeedOff_Value", TECH},
    {"amqp://page_adv_calibration_MachineValues_RLMovement_root__LeftMidSpeedOff_Value", TECH},
    {"amqp://page_adv_calibration_MachineValues_RLMovement_root__RightFinalSpeedOff_Value", TECH},
    {"amqp://page_adv_calibration_MachineValues_RLMovement_root__RightMidSpeedOff_Value", TECH},
    {"amqp://page_cycle_preferences_Comm Preferences_Ethernet_root__BaudRate_Value", BASE},
    {"amqp://page_cycle_preferences_Comm Preferences_Ethernet_root__Connection_Value", BASE},
    {"amqp://page_cycle_preferences_Comm Preferences_Ethernet_root__DcsRoleType_Value", BASE},
    {"amqp://page_cycle_preferences_Comm Preferences_Ethernet_root__Initialization_Value", BASE},
    {"amqp://page_cycle_preferences_Comm Preferences_Ethernet_root__IpAddress_Value", BASE},
    {"amqp://page_cycle_preferences_Comm Preferences_Ethernet_root__PortEnabled_Value", BASE},
    {"amqp://page_cycle_preferences_Comm Preferences_Ethernet_root__Port_Value", BASE},
    {"amqp://page_cycle_preferences_Comm Preferences_Ethernet_root__TrcAngle_Value", BASE},
    {"amqp://page_cycle_preferences_Comm Preferences_Ethernet_root__TrcNumPts_Value", BASE},
    {"amqp://page_cycle_preferences_Comm Preferences_Ethernet_root__Trcfmt_Value", BASE},
    {"amqp://page_cycle_preferences_Comm Preferences_Serial_root__BaudRate_Value", BASE},
    {"amqp://page_cycle_preferences_Comm Preferences_Serial_root__DcsRoleType_Value", BASE},
    {"amqp://page_cycle_preferences_Comm Preferences_Serial_root__Initialization_Value", BASE},
    {"amqp://page_cycle_preferences_Comm Preferences_Serial_root__IpAddress_Value", BASE},
    {"amqp://page_cycle_preferences_Comm Preferences_Serial_root__PortEnabled_Value", BASE},
    {"amqp://page_cycle_preferences_Comm Preferences_Serial_root__Port_Value", BASE},
    {"amqp://page_cycle_preferences_Comm Preferences_Serial_root__TrcAngle_Value", BASE},
    {"amqp://page_cycle_preferences_Comm Preferences_Serial_root__TrcNumPts_Value", BASE},
    {"amqp://page_cycle_preferences_Comm Preferences_Serial_root__Trcfmt_Value", BASE},
    {"amqp://page_cycle_preferences_Comm Preferences_USB to Serial_root__BaudRate_Value", BASE},
    {"amqp://page_cycle_preferences_Comm Preferences_USB to Serial_root__DcsRoleType_Value", BASE},
    {"amqp://page_cycle_preferences_Comm Preferences_USB to Serial_root__Initialization_Value", BASE},
    {"amqp://page_cycle_preferences_Comm Preferences_USB to Serial_root__IpAddress_Value", BASE},
    {"amqp://page_cycle_preferences_Comm Preferences_USB to Serial_root__PortEnabled_Value", BASE},
    {"amqp://page_cycle_preferences_Comm Preferences_USB to Serial_root__Port_Value", BASE},
    {"amqp://page_cycle_preferences_Comm Preferences_USB to Serial_root__TrcAngle_Value", BASE},
    {"amqp://page_cycle_preferences_Comm Preferences_USB to Serial_root__TrcNumPts_Value", BASE},
    {"amqp://page_cycle_preferences_Comm Preferences_USB to Serial_root__Trcfmt_Value", BASE},
    {"amqp://page_cycle_preferences_Command_Value", BASE},
    {"amqp://page_cycle_preferences_Frame Trace Defaults_ABCOffests_root__BevelLensAOffset_Value", TECH},
    {"amqp://page_cycle_preferences_Frame Trace Defaults_ABCOffests_root__BevelLensBOffset_Value", TECH},
    {"amqp://page_cycle_preferences_Frame Trace Defaults_ABCOffests_root__BevelLensCOffset_Value", TECH},
    {"amqp://page_cycle_preferences_Frame Trace Defaults_ABCOffests_root__DBLOffset_Value", TECH},
    {"amqp://page_cycle_preferences_Frame Trace Defaults_ABCOffests_root__FrameAOffset_Value", TECH},
    {"amqp://page_cycle_preferences_Frame Trace Defaults_ABCOffests_root__FrameBOffset_Value", TECH},
    {"amqp://page_cycle_preferences_Frame Trace Defaults_ABCOffests_root__FrameMetalCOffset_Value", TECH},
    {"amqp://page_cycle_preferences_Frame Trace Defaults_ABCOffests_root__FrameMetalWrapCOffset_Value", TECH},
    {"amqp://page_cycle_preferences_Frame Trace Defaults_ABCOffests_root__FramePlasticWrapCOffset_Value", TECH},
    {"amqp://page_cycle_preferences_Frame Trace Defaults_ABCOffests_root__FramePlaticCOffset_Value", TECH},
    {"amqp://page_cycle_preferences_Frame Trace Defaults_ABCOffests_root__PatternAOffset_Value", TECH},
    {"amqp://page_cycle_preferences_Frame Trace Defaults_ABCOffests_root__PatternBOffset_Value", TECH},
    {"amqp://page_cycle_preferences_Frame Trace Defaults_ABCOffests_root__PatternCOffset_Value", TECH},
    {"amqp://page_cycle_preferences_Frame Trace Defaults_Frame Trace Defaults_Frame Trace Defaults__DefaultEye_Value", TECH},
    {"amqp://page_cycle_preferences_Frame Trace Defaults_Frame Trace Defaults_Frame Trace Defaults__DefaultFrame_Value", TECH},
    {"amqp://page_cycle_preferences_Frame Trace Defaults_Frame Trace Defaults_Frame Trace Defaults__UsePreviousSettings_Value", TECH},
    {"amqp://page_cycle_preferences_Job History Settings_History_root__JobNumberSearch_Value", BASE},
    {"amqp://page_cycle_preferences_Job History Settings_Job History Settings_Job History Settings__Confirmation_Value", BASE},
    {"amqp://page_cycle_preferences_Job History Settings_Job History Settings_Job History Settings__DefaultProtect_Value", BASE},
    {"amqp://page_cycle_preferences_Job History Settings_Job History Settings_Job History Settings__MaxStorable_Value", BASE},
    {"amqp://page_cycle_preferences_Job History Settings_Job History Settings_Job History Settings__OverwriteWarning_Value", BASE},
    {"amqp://page_cycle_preferences_Job History Settings_Job History Settings_Job History Settings__SortOrder_Value", BASE},
    {"amqp://page_cycle_preferences_Operator Prompts_Operator Prompts_Operator Prompts__BirdViewTimeout_Value", BASE},
    {"amqp://page_cycle_preferences_Operator Prompts_Operator Prompts_Operator Prompts__PermitEntryOfJobNumber_Value", BASE},
    {"amqp://page_cycle_preferences_Operator Prompts_Operator Prompts_Operator Prompts__PromptDBLAfterSingleTrace_Value", BASE},
    {"amqp://page_cycle_preferences_Operator Prompts_Operator Prompts_Operator Prompts__PromptSendAfterTrace_Value", BASE},
    {"amqp://page_cycle_preferences_Operator Prompts_Operator Prompts_Operator Prompts__PromptStartAfterNewJob_Value", BASE},
    {"amqp://page_cycle_preferences_Pattern Trace Defaults_Pattern Trace Defaults_Pattern Trace Defaults__DefaultEye_Value", TECH},
    {"amqp://page_cycle_preferences_Pattern Trace Defaults_Pattern Trace Defaults_Pattern Trace Defaults__DefaultFrame_Value", TECH},
    {"amqp://page_cycle_preferences_Pattern Trace Defaults_Pattern Trace Defaults_Pattern Trace Defaults__DefaultPattern_Value", TECH},
    {"amqp://page_cycle_preferences_Pattern Trace Defaults_Pattern Trace Defaults_Pattern Trace Defaults__UsePreviousSettings_Value", TECH},
    {"amqp://page_cycle_preferences_Verification_Verification_Verification__CSizeTolerance_Value", TECH},
    {"amqp://page_cycle_preferences_Verification_Verification_Verification__TraceCountTrigger_Value", TECH},
    {"amqp://page_cycle_preferences_Verification_Verification_Verification__VerificationType_Value", TECH},
    {"amqp://page_cycle_preferences_Verification_Verification_Verification__VerifyOnStartup_Value", TECH},
    {"amqp://page_cycle_preferences_Verification_Verification_Verification__VerifyOnTraceCount_Value", TECH},
    {"amqp://page_cycle_preferences_View_View_View__TraceDelay_Value", BASE},
    {"amqp://page_cycle_preferences_View_View_View__ViewType_Value", BASE},
    {"amqp://page_logfiles_Command_Value", BASE},
    {"amqp://page_support_Command_Value", BASE},
    {"amqp://pagebackuprestore_Command_Value", BASE},
    {"amqp://pagebackuprestore_local__LocalBackups_Value", BASE},
    {"amqp://pagebackuprestore_usb__RemoteBackups_Value", BASE},
    {"amqp://pagecounters_machine_2_life_Value", BASE},
    {"amqp://pagecounters_machine_4_life_Value", BASE},
    // The Reset buttons, by their row and column.
    {"amqp://pagecounters_machine_Reset_1_3_Value", TECH},
    {"amqp://pagecounters_machine_Reset_2_3_Value", TECH},
    {"amqp://pagecounters_trace_Reset_1_2_Value", TECH},
    {"amqp://pagecounters_trace_Reset_2_2_Value", TECH},
    {"amqp://pagecounters_trace_Reset_3_2_Value", TECH},
    {"amqp://pagecounters_trace_Reset_4_2_Value", TECH},
    {"amqp://pagecounters_trace_Reset_5_2_Value", TECH},
    {"amqp://pagecounters_trace_Reset_6_2_Value", TECH},
    {"amqp://pagecounters_trace_Reset_7_2_Value", TECH},
};

// What the pages only show: the cycle's state and times, the login's outcome, the
// verification icons, the production buttons' properties, the sizes and flags.
std::map<std::string, NUxInput> Expected()
{
    // The map is filled from three sources: the offered table with its levels, the list of plain
    // output values, and the generated names of the production buttons. Since emplace leaves an
    // existing key alone, a URI entered both as offered and as output would stay an input, so
    // moving a value from one kind to the other means deleting its old entry.
    std::map<std::string, NUxInput> expected;
    for (const auto& [uri, level] : OFFERED) {
        // The level becomes part of the expectation: a value that takes input from BASE where the
        // table says TECH fails just as one that takes no input does.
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
             // The set-up pages: progress, drive flags, latest archive names, the
             // counts, the part states and positions, the job browser's counts and
             // current job, the host link's state, the hidden port settings and the
             // trace count towards the next verification, the status texts.
             "amqp://pageSoftwareUpdate_Status_Value",
             "amqp://page_backuprestore__ProgressBarText_Value",
             "amqp://page_backuprestore__ProgressBarValue_Value",
             "amqp://page_backuprestore__ProgressBarVisible_Value",
             "amqp://page_cycle_preferences_Comm Preferences_Ethernet_root__ConnectedToHost_Value",
             "amqp://page_cycle_preferences_Comm Preferences_Ethernet_root__SimulationSerialPort_Value",
             "amqp://page_cycle_preferences_Comm Preferences_Ethernet_root__StripLeadingZeros_Value",
             "amqp://page_cycle_preferences_Comm Preferences_Serial_root__ConnectedToHost_Value",
             "amqp://page_cycle_preferences_Comm Preferences_Serial_root__SimulationSerialPort_Value",
             "amqp://page_cycle_preferences_Comm Preferences_Serial_root__StripLeadingZeros_Value",
             "amqp://page_cycle_preferences_Comm Preferences_USB to Serial_root__ConnectedToHost_Value",
             "amqp://page_cycle_preferences_Comm Preferences_USB to Serial_root__SimulationSerialPort_Value",
             "amqp://page_cycle_preferences_Comm Preferences_USB to Serial_root__StripLeadingZeros_Value",
             "amqp://page_cycle_preferences_Job History Settings_History_root__JobNumber_Value",
             "amqp://page_cycle_preferences_Job History Settings_History_root__Protected_Value",
             "amqp://page_cycle_preferences_Job History Settings_Job History Settings_Job History Settings__NumProtected_Value",
             "amqp://page_cycle_preferences_Job History Settings_Job History Settings_Job History Settings__NumStored_Value",
             "amqp://page_cycle_preferences_Verification_Verification_Verification__TraceCounter_Value",
             "amqp://page_diagnostic_Axis (Axis)_ActualPosition_Value",
             "amqp://page_diagnostic_Bevel (Bevel)_ActualPosition_Value",
             "amqp://page_diagnostic_Carraige (Carraige)_ActualPosition_Value",
             "amqp://page_diagnostic_Size (Size)_ActualPosition_Value",
             "amqp://page_diagnostic_status_ZDR_NAxisPart_Axis_ZDR_NAxisPart_ACTUAL_POSITION_MM_ActualPosition_Value",
             "amqp://page_diagnostic_status_ZDR_NAxisPart_Axis_ZDR_NAxisPart_REVISION_Revision_Value",
             "amqp://page_diagnostic_status_ZDR_NAxisPart_Bevel_ZDR_NAxisPart_ACTUAL_POSITION_MM_ActualPosition_Value",
             "amqp://page_diagnostic_status_ZDR_NAxisPart_Bevel_ZDR_NAxisPart_REVISION_Revision_Value",
             "amqp://page_diagnostic_status_ZDR_NAxisPart_Carraige_ZDR_NAxisPart_ACTUAL_POSITION_MM_ActualPosition_Value",
             "amqp://page_diagnostic_status_ZDR_NAxisPart_Carraige_ZDR_NAxisPart_LEFT_SWITCH_LeftSwitch_Value",
             "amqp://page_diagnostic_status_ZDR_NAxisPart_Carraige_ZDR_NAxisPart_LENS_SWITCH_LensSwitch_Value",
             "amqp://page_diagnostic_status_ZDR_NAxisPart_Carraige_ZDR_NAxisPart_REVISION_Revision_Value",
             "amqp://page_diagnostic_status_ZDR_NAxisPart_Carraige_ZDR_NAxisPart_RIGHT_SWITCH_RightSwitch_Value",
             "amqp://page_diagnostic_status_ZDR_NAxisPart_Size_ZDR_NAxisPart_ACTUAL_POSITION_MM_ActualPosition_Value",
             "amqp://page_diagnostic_status_ZDR_NAxisPart_Size_ZDR_NAxisPart_REVISION_Revision_Value",
             "amqp://page_diagnostic_status_ZDR_NBarcodeReader_TITLE_ZDR_NBarcodeReader_BARCODE_STR_Barcode_Value",
             "amqp://page_diagnostic_status_ZDR_NBarcodeReader_TITLE_ZDR_NBarcodeReader_ETX_EndReceived_Value",
             "amqp://page_diagnostic_status_ZDR_NBarcodeReader_TITLE_ZDR_NBarcodeReader_HAS_READER_HasReader_Value",
             "amqp://page_diagnostic_status_ZDR_NBarcodeReader_TITLE_ZDR_NBarcodeReader_REVISION_Revision_Value",
             "amqp://page_diagnostic_status_ZDR_NBarcodeReader_TITLE_ZDR_NBarcodeReader_STX_StartReceived_Value",
             "amqp://page_support_StatusText_Value",
             "amqp://pagebackuprestore_DisableNonLocal_DoesntHaveRemoveableDrive_Value",
             "amqp://pagebackuprestore_EnableNonLocal_HaveRemoveableDrive_Value",
             "amqp://pagebackuprestore_local__LastBackupName_Value",
             "amqp://pagebackuprestore_usb__LastRemoteBackupName_Value",
             "amqp://pagecounters_machine_1_counter_Value",
             "amqp://pagecounters_machine_3_counter_Value",
             "amqp://pagecounters_trace_10_Rimless_LensesCount_Value",
             "amqp://pagecounters_trace_11_Beveled_LensesCount_Value",
             "amqp://pagecounters_trace_5_Metal_FramesCount_Value",
             "amqp://pagecounters_trace_6_Plastic_FramesCount_Value",
             "amqp://pagecounters_trace_7_Metal-Wrap_FramesCount_Value",
             "amqp://pagecounters_trace_8_Plastic-Wrap_FramesCount_Value",
             "amqp://pagecounters_trace_9_PatternsCount_Value",
         }) {
        // An output value carries no level, so its URI is the whole entry.
        expected.emplace(uri, NUxInput::OutputOnly());
    }
    // Six buttons with five properties make thirty output values, generated here because their
    // names follow one pattern.
    for (int n = 1; n <= 6; ++n) {
        const std::string button = "amqp://page_production_btn" + std::to_string(n);
        for (const char* property : {"Cmd", "Color", "Disabled", "Text", "Visible"}) {
            expected.emplace(button + "_" + button + property + "_Value", NUxInput::OutputOnly());
        }
    }
    return expected;
}

// The counter cells are numbered on across the process; the table numbers them in
// the order of their numbers, so that it holds whichever test built cells before.
std::map<std::string, NUxInput> CountersNumberedInOrder(const std::map<std::string, NUxInput>& bound)
{
    static const std::regex CELL("^(amqp://pagecounters_[a-z]+_)([0-9]+)(_.*)$");
    // Keyed by the number as an integer, so that the map sorts 9 before 10; sorted as text, 10
    // would come first and the ranks would be wrong. A number met twice takes one place, as
    // emplace ignores the second.
    std::map<int, int> order;
    for (const auto& entry : bound) {
        std::smatch cell;
        if (std::regex_match(entry.first, cell, CELL)) {
            order.emplace(std::stoi(cell[2].str()), 0);
        }
    }
    // Hands out the ranks 1, 2, 3 and so on in ascending order of the real numbers. If the cells
    // were built as 15, 16 and 18, they become 1, 2 and 3, so gaps close up as well. Both counter
    // tables share the one sequence, which is why the expected table has the machine cells at 1 to
    // 4 and the trace cells going on at 5 to 11.
    int next = 0;
    for (auto& entry : order) {
        entry.second = ++next;
    }
    std::map<std::string, NUxInput> numbered;
    for (const auto& [uri, input] : bound) {
        std::smatch cell;
        if (std::regex_match(uri, cell, CELL)) {
            // The lookup with at() cannot fail, because the first loop ran the same pattern over
            // the same map and entered each number that matches. Prefix and rest go back in
            // unchanged, so just the number differs from the bound URI.
            numbered.emplace(cell[1].str() + std::to_string(order.at(std::stoi(cell[2].str()))) + cell[3].str(), input);
        } else {
            numbered.emplace(uri, input);
        }
    }
    return numbered;
}

// Turns a binding into text so that two of them can be compared with EXPECT_EQ and a mismatch
// reads in words, for instance "output only" against "input from level" and a number. The level
// counts for offered values alone; two output values compare equal whatever level they may hold.
std::string Describe(const NUxInput& input)
{
    return input.IsOffered() ? "input from level " + std::to_string(input.GetLevel()) : "output only";
}

// Compares the table and the real bindings in both directions, so that neither a new binding nor a
// dropped one goes unnoticed. The checks in the loops are non-fatal, and one run therefore lists
// all differences instead of stopping at the first.
TEST_F(InputBindingsTest, EveryBoundValueTakesInputOnlyWhereThePageOffersIt)
{
    // These are the bindings made while the fixture was constructed; the rig is not started in
    // this test. The cell numbers are evened out before the comparison, since otherwise the result
    // would depend on which tests ran earlier in the same process.
    const std::map<std::string, NUxInput> bound = CountersNumberedInOrder(rig.hmi.In().Bindings());
    const std::map<std::string, NUxInput> expected = Expected();
    for (const auto& [uri, input] : bound) {
        const auto wanted = expected.find(uri);
        if (wanted == expected.end()) {
            // The loop must go on to the next entry here, because there is no table entry to
            // compare with and dereferencing the end iterator is undefined. Whoever adds a value
            // to a page lands here first and has to decide whether it is an input, and from which
            // level.
            ADD_FAILURE() << uri << " is bound (" << Describe(input) << ") but not in the table";
            continue;
        }
        EXPECT_EQ(Describe(input), Describe(wanted->second)) << uri;
    }
    // The other direction: a value that is in the table and no longer bound would not be met by
    // the loop above.
    for (const auto& [uri, input] : expected) {
        EXPECT_EQ(bound.count(uri), 1u) << uri << " is in the table but not bound";
    }
}

// The buttons that need more than the Base level: the disable value each is shown by,
// and the text it writes into its page's command.
struct LevelButton {
    // The URI of the flag that greys the button out. It is also where the test looks for the
    // answer to a press that was turned down.
    const char* mDisable;
    // The URI the press is written to, shared by several buttons of a page, so that the text alone
    // tells them apart.
    const char* mCommand;
    const char* mText;
};
// Both command URIs used here are offered from BASE in the table above, so a press made at BASE is
// let through by the binding and the level has to be checked behind it, for the particular text.
// The reset texts carry the same row and column as their disable URI: Reset_1_3 goes with
// RESET_COUNTER_machine_1_3. Both machine resets are listed, and of the seven trace resets the
// first and the last.
const LevelButton LEVEL_BUTTONS[] = {
    {"amqp://page_exit_Shutdown_Disable", "amqp://page_exit_Command_Value", "SHUTDOWN"},
    {"amqp://page_exit_Restart_Disable", "amqp://page_exit_Command_Value", "RESTART"},
    {"amqp://page_exit_ExitSW_Disable", "amqp://page_exit_Command_Value", "EXIT"},
    {"amqp://pagecounters_machine_Reset_1_3_Disable", "amqp://backuprestore_Command_Value", "RESET_COUNTER_machine_1_3"},
    {"amqp://pagecounters_machine_Reset_2_3_Disable", "amqp://backuprestore_Command_Value", "RESET_COUNTER_machine_2_3"},
    {"amqp://pagecounters_trace_Reset_1_2_Disable", "amqp://backuprestore_Command_Value", "RESET_COUNTER_trace_1_2"},
    {"amqp://pagecounters_trace_Reset_7_2_Disable", "amqp://backuprestore_Command_Value", "RESET_COUNTER_trace_7_2"},
};

// The disable values of the buttons as the pages' records hold them, by URI.
std::map<std::string, bool> ShownDisabled(const PageExit& exit, const PageCounters& counters)
{
    // Reads the flags out of the records, that is, the state a page starts with, and not out of
    // what was sent later. Because the result is keyed by URI, it does not matter which of the
    // three message buttons carries which action.
    std::map<std::string, bool> shown;
    const UxPageMessage body = exit.Record().pageMessage;
    for (const UxCommand& button : {body.buttonYes, body.buttonNo, body.buttonOk}) {
        shown[button.disable.value_URI] = button.disable.value;
    }
    for (const UxDataTreeListItem& item : counters.Record().pageDataTree.listItems) {
        for (const UxDataTreeTab& tab : item.tabs) {
            for (const UxWidgetGroup& group : tab.groups) {
                for (const UxWidget& widget : group.widgets) {
                    for (const tableRow& row : widget.tableWidget.rows) {
                        for (const tableCell& cell : row.cells) {
                            // A cell without a command still has a default one in its struct.
                            // Without this check such cells would add an entry for a button that
                            // does not exist.
                            if (cell.__isset.command) {
                                shown[cell.command.disable.value_URI] = cell.command.disable.value;
                            }
                        }
                    }
                }
            }
        }
    }
    return shown;
}

// Goes through three stages: the buttons as built, the buttons following the level up and down
// again, and presses sent although the buttons are disabled. The last stage asks for two things at
// once: the press has no effect, and the screen is told again that the button is disabled.
TEST_F(InputBindingsTest, ButtonsThatNeedALevelAreShownDisabledBelowItAndAPressThatComesAnywayIsAnswered)
{
    // Taken before the first login, so it holds what the pages were built with.
    const std::map<std::string, bool> built = ShownDisabled(*exit, *setup->mCounterPage);
    for (const LevelButton& button : LEVEL_BUTTONS) {
        // Fatal, because at() in the next line would throw for a URI that is not in the map.
        ASSERT_EQ(built.count(button.mDisable), 1u) << button.mDisable;
        EXPECT_TRUE(built.at(button.mDisable)) << button.mDisable << " is built enabled at the Base level";
    }

    // Raising the level must send "false" on the disable value of each listed button, and going
    // back to BASE must send "true". The pages are not rebuilt in between, so the flags have to
    // follow the level by themselves.
    rig.hmi.Login(TECH);
    for (const LevelButton& button : LEVEL_BUTTONS) {
        EXPECT_TRUE(rig.hmi.WaitForSend({button.mDisable, "false"})) << button.mDisable;
    }
    rig.hmi.Login(BASE);
    for (const LevelButton& button : LEVEL_BUTTONS) {
        EXPECT_TRUE(rig.hmi.WaitForSend({button.mDisable, "true"})) << button.mDisable;
    }

    // A count other than zero, so that a reset that went through would show at the end of the
    // test.
    NPartCounter& first = *setup->mCounters.mMachineCounters.GetCounter("software_start");
    first.mCounter.SetValue(5);
    for (const LevelButton& button : LEVEL_BUTTONS) {
        // Forgets the sends made so far. The return to BASE has just sent "true" on the same URI,
        // and without this the wait below would be satisfied by that old message instead of by an
        // answer to the press.
        rig.hmi.ClearSends();
        // Past the hold-back of repeated input to one value.
        rig.hmi.mClock->AdvanceMs(300);
        rig.hmi.Input(button.mCommand, button.mText);
        // The flag has not changed, it was "true" already, yet it must be sent once more. That
        // repetition is the answer the operator's screen gets for the press.
        EXPECT_TRUE(rig.hmi.WaitForSend({button.mDisable, "true"})) << button.mText << " is not answered";
    }
    // What follows checks that something did not happen, which means nothing while a press may
    // still be in work. Hence the wait for idle, and hence it is fatal.
    ASSERT_TRUE(HmiToParamBroker::WaitUntilIdle(10000));
    // The command lines are compared as whole argument lists, so an entry has to match program and
    // arguments word for word. If the page ever runs a different command line, this list must
    // change with it, or the count of zero would hold for the wrong reason.
    for (const std::vector<std::string>& line : {std::vector<std::string>{"/usr/bin/sync"},
                                                 std::vector<std::string>{"sudo", "/usr/sbin/shutdown", "now"},
                                                 std::vector<std::string>{"sudo", "/usr/bin/systemctl", "reboot"},
                                                 std::vector<std::string>{"pkill", "Zandor"}}) {
        EXPECT_EQ(rig.hmi.mRunner->CountCalls(line), 0) << line.front();
    }
    // The count is still the 5 set above, and the exit page still shows its opening prompt, so
    // none of the presses moved the page on to another text.
    EXPECT_EQ(first.mCounter.GetValue(), 5);
    EXPECT_EQ(exit->Record().pageMessage.text.value, "Shutdown, Restart, Exit Software or Back");
}

// A button as its page's record offers it.
struct Button {
    // Kept for the failure message alone; pressing the button needs just the command.
    std::string mPage;
    // A copy, taken when the buttons are collected. Its flags are therefore those of that moment,
    // and later changes have to be looked up among the values sent.
    UxCommand mCommand;
};

void Collect(const std::string& page, const UxCommand& command, std::vector<Button>& buttons)
{
    // What a press writes somewhere; a page change is the UX server's own business.
    if (command.commandType == UxCommandType::SET_VALUE && !command.value_URI.empty()) {
        // Unused button slots end up being dropped by this condition, which lets the callers pass
        // in each slot of a page body without looking at it first.
        buttons.push_back(Button{page, command});
    }
}

// A widget can hold buttons in three ways: one action, a row of several actions, or commands in
// the cells of a table. The single action and the cell command are structs that exist even when
// not filled, so their __isset flag is asked first. The lists need no such check, since an
// unfilled list is empty and its loop does nothing.
void Collect(const std::string& page, const UxWidgetGroup& group, std::vector<Button>& buttons)
{
    for (const UxWidget& widget : group.widgets) {
        if (widget.__isset.actionWidget) {
            Collect(page, widget.actionWidget, buttons);
        }
        for (const UxCommand& command : widget.multipleActionWidgets.commands) {
            Collect(page, command, buttons);
        }
        for (const tableRow& row : widget.tableWidget.rows) {
            for (const tableCell& cell : row.cells) {
                if (cell.__isset.command) {
                    Collect(page, cell.command, buttons);
                }
            }
        }
    }
}

// Every button of every body a page can carry.
std::vector<Button> ButtonsOf(const std::vector<const UxPage*>& pages)
{
    // The order is that of the pages, then of the bodies within a page, and the last test presses
    // the buttons in this order. Nothing is filtered for duplicates: a command that appears in two
    // places is entered, and later pressed, twice.
    std::vector<Button> buttons;
    for (const UxPage* page : pages) {
        const std::string& id = page->id;
        const UxPageHome& home = page->pageHome;
        // The fixed button slots are part of the struct whether or not the page uses this body, so
        // the flag decides if they count. The same holds for the menu and the message below.
        if (page->__isset.pageHome) {
            // Addresses of the slots, so that the commands are not copied just to be looped over;
            // a command that is kept is copied into the result. A slot added to the home body has
            // to be added here too, or its button is not pressed.
            for (const UxCommand* command : {&home.buttonPower, &home.buttonA, &home.buttonB, &home.buttonC,
                                             &home.button1, &home.button2, &home.button3, &home.button4,
                                             &home.button5, &home.button6, &home.button7, &home.button8,
                                             &home.button9, &home.userMgmt.buttonOk, &home.userMgmt.buttonCancel}) {
                Collect(id, *command, buttons);
            }
        }
        const UxPageMenu& menu = page->pageMenu;
        if (page->__isset.pageMenu) {
            for (const UxCommand* command : {&menu.button1, &menu.button2, &menu.button3, &menu.button4, &menu.button5,
                                             &menu.button6, &menu.button7, &menu.button8, &menu.button9}) {
                Collect(id, *command, buttons);
            }
        }
        const UxPageMessage& body = page->pageMessage;
        if (page->__isset.pageMessage) {
            for (const UxCommand* command : {&body.buttonYes, &body.buttonNo, &body.buttonOk, &body.buttonCancel}) {
                Collect(id, *command, buttons);
            }
        }
        // From here on the bodies are walked without asking whether they are set, because their
        // buttons sit in lists, and the lists of an unused body are empty.
        for (const UxCommand& command : body.cycleControl.commands) {
            Collect(id, command, buttons);
        }
        for (const UxCommand& command : page->pageSimpleCycle.cycleControl.commands) {
            Collect(id, command, buttons);
        }
        for (const UxWidgetGroup& group : page->pageSimpleCycle.cycleInfo) {
            Collect(id, group, buttons);
        }
        for (const UxDataTreeListItem& item : page->pageDataTree.listItems) {
            for (const UxDataTreeTab& tab : item.tabs) {
                for (const UxWidgetGroup& group : tab.groups) {
                    Collect(id, group, buttons);
                }
            }
        }
        // The production page keeps these buttons in a widget group, so the overload for groups
        // takes them.
        Collect(id, page->pageCustom._ZandorProductionPage.rightButtons, buttons);
    }
    return buttons;
}

// A flag as the UX server shows it now: the last value sent on its URI, else what
// the page's record gave; an unset flag is the given default.
bool Shown(PageTest::PageRig& rig, const UxBool& flag, bool isSet, bool unset)
{
    // A flag the record leaves out has no value to read, so the caller names what its absence
    // means: a button without a visible flag is visible, and one without a disable flag is
    // enabled.
    if (!isSet) {
        return unset;
    }
    // A flag without a URI cannot have been sent, so the value in the record is its final one.
    const std::vector<std::string> sent =
        flag.value_URI.empty() ? std::vector<std::string>() : rig.hmi.SentOn(flag.value_URI);
    // The last send decides. If "true" and then "false" went out on the URI, the flag is false,
    // whatever the record said at the start. Text other than "true" counts as false.
    return sent.empty() ? flag.value : sent.back() == "true";
}

// Whatever the shown values did so far has reached the UX server: a marker queued
// after them has been sent.
bool Drained(PageTest::PageRig& rig)
{
    // The number goes up with each call and lives as long as the process, so the text waited for
    // has not been sent before. With a constant marker the second call would be satisfied by the
    // first one's send and prove nothing.
    static int marker = 0;
    const HmiTest::Sent sent{"amqp://test_drained_Value", std::to_string(++marker)};
    // The marker goes the same way out as the values shown, behind those already queued. Seeing it
    // sent therefore means that they were sent as well.
    rig.hmi.Out().PublishEvent(sent.first, sent.second);
    return rig.hmi.WaitForSend(sent);
}

// Every button of every page the start-up builds, pressed at every level as the UX
// server presses it, while the screen shows it enabled and visible: none is turned
// down for want of that level, by the input path or by the page. A level kept in a
// page's handler instead of in the button's own rule (which shows the button
// disabled below it) fails here.
TEST_F(InputBindingsTest, NoButtonShownEnabledIsRefusedForWantOfTheLevel)
{
    // What the presses start stays small: the cycle has ended, so that what they hand
    // it is dropped and no question waits for an answer; the tracer worker only
    // simulates its commands; and no archive can be written here, so none is there
    // to restore either.
    rig.Start();
    // Ended after the start, and before the first press is made further down.
    rig.cycle.mCycle->EndThread();
    TracerTest::WorkerOnSimulatedBoard tracer{true};
    tracer.Start();
    // The path is relative to the working directory. Whatever has that name must go first, as a
    // file cannot be opened for writing where a folder stands. The plain file then takes the place
    // of the archive folder, and nothing can be created beneath it.
    std::filesystem::remove_all("backups");
    std::ofstream("backups") << "not a folder\n";
    // Collected once, and all rounds press from this same list. How a button is shown in a later
    // round comes from the values sent since, not from a fresh look at the records.
    const std::vector<Button> buttons = ButtonsOf(Pages());
    std::set<std::string> actions;
    for (const Button& button : buttons) {
        actions.insert(button.mCommand.valueData.value);
    }
    // The walk reaches the buttons of the page bodies the start-up fills.
    for (const char* known : {"SHUTDOWN", "CYCLE_START", "VERIFY", "TRACE", "RESET_COUNTER_machine_1_3",
                              "JOB_DELETE_ALL", "INSTALL_USB", "CAL_MOVE_RIGHT", "START",
                              "amqp://pagebackuprestore_local_RestoreBackup", "ACTION_LENS_SIZE_CALIBRATION",
                              "ZDR_NAxisPart_Axis_COMMAND_STOP", "machine.log"}) {
        // Guards against an empty success. If the collecting skipped a page body, its buttons
        // would not be pressed, none could be refused, and the rounds below would pass. Each text
        // listed must therefore be found among the collected actions.
        EXPECT_EQ(actions.count(known), 1u) << known;
    }

    // Supplies the running count of refusals for want of the level, which is how the test tells
    // such a refusal from a press that came to nothing for another reason.
    NUserManagement& users = rig.hmi.Users();
    // Up to the top and back: a button follows the level both ways.
    const std::vector<int> levels = {BASE, TECH, NUserManagement::ADMIN, BASE};
    // One set of pressed texts for each round, by its index: 0 is BASE, 1 is TECH, 2 is ADMIN and
    // 3 is BASE again. Buttons that write the same text count once.
    std::vector<std::set<std::string>> pressed(levels.size());
    for (size_t round = 0; round < levels.size(); ++round) {
        const int level = levels[round];
        SCOPED_TRACE("at user level " + std::to_string(level));
        // Past the pause that a refused code (the login dialog's own VERIFY) leaves.
        rig.hmi.mClock->AdvanceMs(NUserManagement::MAX_RETRY_DELAY_MS);
        rig.hmi.Login(level);
        // Without this the round could run at the level of the previous one, and its result would
        // say nothing about the level it names.
        ASSERT_EQ(users.GetCurrentLevel(), level);
        for (const Button& button : buttons) {
            const UxCommand& command = button.mCommand;
            // The login and the presses before this one can change what is shown. Their sends have
            // to be out before the flags are read, or a button could be judged by a state that is
            // already past.
            ASSERT_TRUE(Drained(rig));
            // A hidden or disabled button cannot be pressed on the screen, so it is passed over in
            // this round. It gets its turn in a later round if the level brings it out.
            if (!Shown(rig, command.visible, command.__isset.visible, true) ||
                Shown(rig, command.disable, command.__isset.disable, false)) {
                continue;
            }
            // Noted before the press, since the set records what was offered and not what came of
            // it.
            pressed[round].insert(command.valueData.value);
            // The count runs on over the whole test, so the press is judged by the difference: the
            // same number before and after means that this press was not refused.
            const uint64_t refusals = users.CountLevelRefusals();
            // Past the hold-back of repeated input to one value.
            rig.hmi.mClock->AdvanceMs(300);
            rig.hmi.Input(command.value_URI, command.valueData.value);
            // The input is worked off elsewhere, so the count may be read only once that has
            // finished. Waiting here also keeps a refusal from being charged to the next button.
            ASSERT_TRUE(HmiToParamBroker::WaitUntilIdle(10000)) << command.valueData.value;
            // Non-fatal, so that a refused button is reported with its page, text and URI and the
            // walk goes on with the rest.
            EXPECT_EQ(users.CountLevelRefusals(), refusals)
                << button.mPage << ": " << command.valueData.value << " on " << command.value_URI
                << " is shown enabled, yet refused for want of the level";
        }
    }
    // Whoever has a level is offered more than the Base level is, and once the level
    // falls back, no more than before.
    EXPECT_LT(pressed[0].size(), pressed[1].size());
    // Pins the comparison of sizes above to a known button: the shutdown is not offered at BASE
    // and is offered at TECH.
    EXPECT_EQ(pressed[0].count("SHUTDOWN"), 0u);
    EXPECT_EQ(pressed[1].count("SHUTDOWN"), 1u);
    // Checked in one direction only: what the last round offers must have been offered in the
    // first. The reverse is not asked for, as the presses made in between may have left a button
    // disabled for reasons other than the level.
    for (const std::string& action : pressed[3]) {
        EXPECT_EQ(pressed[0].count(action), 1u) << action << " is offered at Base once the level fell back";
    }
}

} // namespace
