/*
 * Builds a page of machine values with buttons for carriage moves and test traces, and turns the
 * button texts into tracer commands. The buttons write their text into mCommand, whose observer
 * call clears it and passes "CAL_" texts to RunAction. That checks user level and queue before a
 * move is queued; a test trace also needs a successful reset first. A refusal is logged and its
 * key kept for GetLastRefusal, while mQueued counts the actions that went through.
 */
#include "pages/PageAdvCalibration.h"

#include "cycle/NTracerCycleStatus.h"
#include "hmi/NUxString.h"
#include "machine/NMachine.h"
#include "machine/NMachineValues.h"
#include "machine/NPreferences.h"
#include "machine/NUserManagement.h"
#include "pages/PageAdvCalibration_Language.h"
#include "pages/PageParamTree.h"
#include "params/NParamGroup.h"
#include "params/NUIButtonParam.h"
#include "tracer/CommonTrace.h"
#include "tracer/TRACER_COMMAND.h"
#include "tracer/TraceInterface.h"
#include "tracer/TracerText.h"
#include "utils/NLog.h"
#include "utils/NWException.h"

#include <cstdio>
#include <exception>

// The keys must match those RunAction hands to Refuse, which looks the text up here.
void PageAdvCalibration_Language::DefineText()
{
    SetText("REFUSED_USER_LEVEL", "Carriage moves and test traces need the Tech user level.");
    SetText("REFUSED_TRACER_BUSY", "The tracer is busy; try again when it is idle.");
    SetText("RESET_FAILED", "The tracer could not be reset; the test trace is not started.");
}

namespace {

struct TestTrace {
    const char* mAction;
    uint8_t mEyes;
    uint8_t mFrameType;
    uint8_t mObject;
};

// RunAction compares the whole command text with mAction and copies the other three fields into
// the trace request. "CAL_TEST_PATTERN_BEVEL", for example, requests EYES_RIGHT, frame type 1 and
// OBJECT_PATTERN.
const TestTrace TEST_TRACES[] = {
    {"CAL_TEST_FRAME_METAL", EYES_BOTH, 1, OBJECT_FRAME},
    {"CAL_TEST_FRAME_PLASTIC", EYES_BOTH, 2, OBJECT_FRAME},
    {"CAL_TEST_FRAME_METAL_WRAP", EYES_BOTH, 5, OBJECT_FRAME},
    {"CAL_TEST_FRAME_PLASTIC_WRAP", EYES_BOTH, 6, OBJECT_FRAME},
    {"CAL_TEST_PATTERN_PATTERN", EYES_RIGHT, 2, OBJECT_PATTERN},
    {"CAL_TEST_PATTERN_RIMLESS", EYES_RIGHT, 5, OBJECT_PATTERN},
    {"CAL_TEST_PATTERN_BEVEL", EYES_RIGHT, 1, OBJECT_PATTERN},
};

constexpr uint16_t FIRST_CALL = 2;

// Yields null when the machine or its preferences are missing, so the delegating constructor needs
// no check of its own. The pointer is borrowed; mMachineValues keeps ownership.
NUtils::NParamGroup* MachineValuesOf(NMachine* machine)
{
    if (machine == nullptr || !machine->mPreferences) {
        return nullptr;
    }
    return machine->mPreferences->mMachineValues.get();
}

} // namespace

PageAdvCalibration::PageAdvCalibration(NMachine* machine, NTracerCycleStatus* cycleStatus)
    : PageAdvCalibration(MachineValuesOf(machine), cycleStatus)
{
}

PageAdvCalibration::PageAdvCalibration(NUtils::NParamGroup* machineValues, NTracerCycleStatus* cycleStatus)
    : UxPage(), NUtils::NWLanguage(TracerText::ClassOf<PageAdvCalibration_Language>()), NObserver(),
      mCycleStatus(cycleStatus)
{
    __set_id(ID);
    __set_pageDataTree(UxPageDataTree());
    mCommand.Init("", "Command");
    // The wrapper holds the address of mCommand and is handed to the page tree below, so it must
    // exist before the tabs are built.
    mCommandWrapper = std::make_unique<NUxString>(&mCommand, PREFIX, NUxInput::Offered());
    mCommand.AddObserver(this);
    UxString selected;
    selected.__set_value_URI(std::string(PREFIX) + "_selectedItemUid");
    pageDataTree.__set_selectedItemUid(selected);
    AddListItemAndTabForGroup(machineValues);
}

// The observer is detached first, so no command can reach RunAction through mCommand while the
// page is being taken down.
PageAdvCalibration::~PageAdvCalibration()
{
    mCommand.RemoveObserver(this);
    mCommandWrapper.reset();
}

// Handed to PageParamTree as a callback. Names are compared exactly: "PatternBias" gives 8, while
// a name not listed here gives 6.
size_t PageAdvCalibration::ColumnLimit(const std::string& subGroup)
{
    if (subGroup == "Calibration") {
        return 7;
    }
    if (subGroup == "FrameBias" || subGroup == "PatternBias") {
        return 8;
    }
    if (subGroup == "RLMovement") {
        return 5;
    }
    return 6;
}

void PageAdvCalibration::AddListItemAndTabForGroup(NUtils::NParamGroup* group)
{
    RequireActionLevel(group);
    const PageParamTree tree(PREFIX, "CreateAdvCalibration", mCommandWrapper.get(), &ColumnLimit);
    tree.AddListItemAndTabForGroup(pageDataTree, group);
}

// Reaches only buttons in the direct subgroups; parameters of the group itself or of deeper levels
// keep their access level.
void PageAdvCalibration::RequireActionLevel(NUtils::NParamGroup* group)
{
    if (group == nullptr) {
        return;
    }
    // Before the binding: the binding shows the buttons disabled below the level and
    // the input path refuses their press there, so that a press below it is not
    // merely logged here while the screen shows the button as if it would act.
    for (NUtils::NParamGroup* sub : group->GetGroups()) {
        if (sub == nullptr) {
            continue;
        }
        for (NParam* param : sub->GetParams()) {
            if (auto* button = dynamic_cast<NUIButtonParam*>(param)) {
                button->mAccessLevel = ACTION_LEVEL;
            }
        }
    }
}

std::string PageAdvCalibration::GetLastRefusal() const
{
    const std::lock_guard<std::mutex> hold(mRefusalLock);
    return mLastRefusal;
}

// Stores the key rather than the translated text, so GetLastRefusal does not depend on the
// language. The lock covers only the assignment, not the logging.
void PageAdvCalibration::Refuse(const char* key)
{
    const std::string text = GetTranslatedText(key).ToString();
    NLog::Log(&mLog, NLog::LOG_CALIBRATION, NLog::LOG_LEVEL_2, "%s", text.c_str());
    std::printf("PageAdvCalibration: %s\n", text.c_str());
    const std::lock_guard<std::mutex> hold(mRefusalLock);
    mLastRefusal = key;
}

void PageAdvCalibration::UpdateObserver(NObservable* source, void*)
{
    if (source != &mCommand) {
        return;
    }
    const std::string value = mCommand.GetValue();
    if (value.empty()) {
        return;
    }
    std::printf("PageAdvCalibration::UpdateObserver\nCommand value to process %s\n", value.c_str());
    // Cleared before the action runs; should this notify the observer again, the nested call ends
    // at the empty test above.
    mCommand.SetValue("");
    if (mCycleStatus == nullptr || value.find("CAL_") == std::string::npos) {
        return;
    }
    RunAction(value);
}

void PageAdvCalibration::RunAction(const std::string& value)
{
    // Held for the whole action, including the reset, so two actions cannot interleave their queue
    // checks and writes to tempjobdata. The refusal has its own lock, which lets GetLastRefusal
    // answer meanwhile.
    const std::lock_guard<std::mutex> hold(mActionLock);
    {
        const std::lock_guard<std::mutex> refusal(mRefusalLock);
        mLastRefusal.clear();
    }
    // Whatever sent the text, the carriage and the stylus move only for a technician.
    if (!NUserManagement::GetInstance()->IsLevelAllowed(ACTION_LEVEL)) {
        Refuse("REFUSED_USER_LEVEL");
        return;
    }
    TraceInterface* worker = TraceInterface::GetInstance();
    // Not between the steps of a trace or a calibration the cycle runs.
    if (worker->GetQueueLength() != 0) {
        Refuse("REFUSED_TRACER_BUSY");
        return;
    }
    // Moves return before the reset below, so they neither clear an error nor home first.
    if (value == "CAL_MOVE_RIGHT") {
        worker->ExecuteCommand(std::make_shared<TRACER_COMMAND>(TraceInterface::CARRIAGE_RIGHT, 0, 0), false);
        mQueued.fetch_add(1);
        return;
    }
    if (value == "CAL_MOVE_LEFT") {
        worker->ExecuteCommand(std::make_shared<TRACER_COMMAND>(TraceInterface::CARRIAGE_LEFT, 0, 0), false);
        mQueued.fetch_add(1);
        return;
    }
    // Kept in a variable because its result is read after the call.
    const auto reset = std::make_shared<TRACER_COMMAND>(TraceInterface::CLEAR_ERROR_AND_HOME, 0, 0);
    try {
        worker->ExecuteCommand(reset, true);
    } catch (const NUtils::NWException& caught) {
        NLog::Log(&mLog, NLog::LOG_CALIBRATION, NLog::LOG_LEVEL_1, "Reset before the test trace failed: %s",
                  caught.ToString().c_str());
        Refuse("RESET_FAILED");
        return;
    } catch (const std::exception& caught) {
        NLog::Log(&mLog, NLog::LOG_CALIBRATION, NLog::LOG_LEVEL_1, "Reset before the test trace failed: %s",
                  caught.what());
        Refuse("RESET_FAILED");
        return;
    }
    // A reset can also fail without throwing, and a set stop flag equally rules out starting the
    // trace.
    if (reset->HasFailed() || worker->mStopFlag.load()) {
        Refuse("RESET_FAILED");
        return;
    }
    for (const TestTrace& trace : TEST_TRACES) {
        if (value != trace.mAction) {
            continue;
        }
        // The worker reads the request when it starts the trace: written only while
        // nothing else is queued.
        if (worker->GetQueueLength() != 0) {
            Refuse("REFUSED_TRACER_BUSY");
            return;
        }
        // The request travels through the shared tempjobdata, not the command, so all three fields
        // must be set before TRACE is queued.
        tempjobdata.Eyes = trace.mEyes;
        tempjobdata.FrameType = trace.mFrameType;
        tempjobdata.TraceObject = trace.mObject;
        worker->ExecuteCommand(std::make_shared<TRACER_COMMAND>(TraceInterface::TRACE, FIRST_CALL, 0), false);
        mQueued.fetch_add(1);
        return;
    }
    // Any other "CAL_" text: the reset alone.
    mQueued.fetch_add(1);
}
