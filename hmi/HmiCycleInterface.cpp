/*
 * Turns page names and command texts that arrive from the user interface into commands for the
 * tracer cycle, and restarts the instrument once the operator agrees. The broker or a widget sets
 * one of two parameters; their observers lead through UpdateObserver to PageChanged or
 * CommandChanged, which look the text up in tables filled by the constructor and send the matching
 * cycle command. One mutex guards the remembered page, last command, stop time and message poster,
 * and is released before the cycle or the poster is called; a second, recursive one puts page
 * writes in sequence. The cycle and its parts must outlive this object, since the tables hold
 * plain pointers into them.
 */
#include "hmi/HmiCycleInterface.h"

#include "cycle/NCycleCommand.h"
#include "cycle/NCycleMachine.h"
#include "cycle/NCycleMessage.h"
#include "cycle/NTracerCycle.h"
#include "cycle/NTracerCycleStatus.h"
#include "hmi/HmiCycleInterface_Language.h"
#include "hmi/HmiToParamBroker.h"
#include "hmi/NUxGenerator.h"
#include "machine/NUserManagement.h"
#include "params/NUIButtonParam.h"
#include "tracer/NPart.h"
#include "tracer/NPartCommand.h"
#include "tracer/TracerText.h"
#include "utils/NLog.h"
#include "utils/NThread.h"
#include "utils/NWException.h"
#include "utils/NWStringVar.h"

#include <algorithm>
#include <cstdio>
#include <exception>

// The names between percent signs must match the variables set by the callers of Text: REASON in
// SendRestartMessage, and COMMAND, STATUS and ERROR in FailureOf.
void HmiCycleInterface_Language::DefineText()
{
    SetText("REBOOT_FAILED", "The instrument could not be restarted: %REASON%. Restart it to finish.");
    SetText("COMMAND_NOT_STARTED", "%COMMAND% could not be started");
    SetText("COMMAND_FAILED", "%COMMAND% ended with status %STATUS%");
    SetText("COMMAND_FAILED_SAYING", "%COMMAND% ended with status %STATUS%: %ERROR%");
}

namespace {

// The exception is built but not thrown: it serves to look up the text by class and key, fill in
// the variables and translate the result.
std::string Text(const char* key, const NUtils::NWStringVar& variables)
{
    return NUtils::NWException(NUtils::NWStringID(TracerText::ClassOf<HmiCycleInterface_Language>(), key), variables)
        .GetStringTranslatedForUI();
}

// The first line a command wrote to its standard error, without the line end.
std::string FirstLine(const std::string& text)
{
    // Leading blank lines and spaces are skipped, so "\n  denied\nmore" gives "denied". Text of
    // nothing but white space gives an empty string, which FailureOf takes as no message.
    const size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) {
        return {};
    }
    const size_t end = text.find_first_of("\r\n", start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

} // namespace

HmiCycleInterface::HmiCycleInterface(NTracerCycle* cycle) : mCycle(cycle)
{
    mCurrentPageParam.Init("cyclemessage", "CurrentPage");
    mCommandParam.Init("", "Command");
    // The widgets observe first: a command that this interface resets on the spot
    // then reaches the UX server as the empty text, not as nothing at all.
    // Registered ahead of the widget's own setter, so that the first registration,
    // the one the input broker calls, takes the write lock.
    HmiToParamBroker::GetInstance()->WatchForEvent(std::string(PREFIX) + "_CurrentPage_Value", this,
                                                   &HmiCycleInterface::StaticSetCurrentPage, NUxInput::Offered());
    NUxGenerator::ConvertString(&mCurrentPageParam, PREFIX, NUxInput::Offered());
    // Open to every level: each command key is checked against the level of what it starts.
    NUxGenerator::ConvertString(&mCommandParam, PREFIX, NUxInput::Offered());
    mCurrentPageParam.AddObserver(this);
    mCommandParam.AddObserver(this);

    // Without a machine the table of part commands stays empty and the rest of the interface still
    // works. When two commands yield the same key, the first one entered keeps it.
    if (NCycleMachine* machine = mCycle->GetMachine()) {
        for (NPart* part : machine->GetParts()) {
            const std::string title = part->GetTitle().ToString();
            for (NPartCommand* command : part->GetCommands()) {
                mPartCommands.emplace(CommandKey(*command, title), command);
            }
        }
    }
    // The number is what PageChanged sends as the parameter of SHOW_SCREEN. A page missing here is
    // still remembered as the current page, but sends no command.
    mScreens = {{"job", 1},          {"calibration", 4}, {"verification", 5},  {"diagnostic", 6},
                {"MAINTENANCE_SCREEN", 7}, {"home", 8},  {"cyclemessage", 9}, {"cyclePreferences", 10}};
    mCommands = {{"ShowScreen", NCycleCommand::SHOW_SCREEN},
                 {"DownloadJob", NCycleCommand::DOWNLOAD_JOB},
                 {"StartProcess", NCycleCommand::START_PROCESS},
                 {"SaveProcess", NCycleCommand::SAVE_PROCESS},
                 {"StopProcess", NCycleCommand::STOP_PROCESS},
                 {"RunDiagnostics", NCycleCommand::RUN_DIAGNOSTICS},
                 {"StartCalibration", NCycleCommand::START_CALIBRATION},
                 {"VerifyCalibration", NCycleCommand::VERIFY_CALIBRATION},
                 {"MachineSetup", NCycleCommand::MACHINE_SETUP},
                 {"ExecutePartCommand", NCycleCommand::EXECUTE_PART_COMMAND}};
    // Each flag is entered under its own name, so the interface starts an action by sending that
    // name as the command. The pointers lead into the cycle's status object.
    NTracerCycleStatus& status = mCycle->GetTracerStatus();
    for (NUIBoolParam* flag :
         {&status.ACTION_BANDAID_CALIBRATION, &status.ACTION_LENS_SIZE_CALIBRATION,
          &status.ACTION_FRAME_SIZE_AXIS_CALIBRATION, &status.ACTION_PATTERN_SIZE_AXIS_CALIBRATION,
          &status.ACTION_FRAME_BEVEL_CALIBRATION}) {
        mCalibrationActions.emplace(flag->GetName(), flag);
    }
    for (NUIBoolParam* flag :
         {&status.ACTION_VERIFY_FRAME_SIZE, &status.ACTION_VERIFY_FRAME_AXIS_RIGHT,
          &status.ACTION_VERIFY_FRAME_AXIS_LEFT, &status.ACTION_VERIFY_PATTERN_SIZE,
          &status.ACTION_VERIFY_PATTERN_AXIS, &status.ACTION_VERIFY_LENS_SIZE}) {
        mVerificationActions.emplace(flag->GetName(), flag);
    }
    // Has to follow the filling of mPartCommands, as each key in that table gets a guard.
    GuardCommandKeys();
}

void HmiCycleInterface::GuardCommandKeys()
{
    for (const auto& part : mPartCommands) {
        mCommandLevels.emplace(part.first, NUserManagement::TECH);
    }
    // The diagnostics page offers its part commands and the home page the machine set-up
    // to a technician only; the same keys on the global command need that level too.
    // Calibration and verification are offered by their pages at every level.
    for (const char* name : {"ExecutePartCommand", "MachineSetup"}) {
        mCommandLevels.emplace(name, NUserManagement::TECH);
    }
    // One guard is made for each restricted key, all on the address of the same command parameter;
    // the guard's action value tells the keys apart.
    const std::string uri = std::string(PREFIX) + "_Command_Value";
    for (const auto& [key, level] : mCommandLevels) {
        auto guard = std::make_unique<NUIButtonParam>();
        guard->mName = key;
        guard->SetActionValue(key);
        guard->mAccessLevel = level;
        HmiToParamBroker::GetInstance()->GuardCommand(uri, guard.get());
        // The broker was handed a plain pointer, so ownership stays here and the guard has to live
        // until the destructor withdraws it.
        mCommandGuards.push_back(std::move(guard));
    }
}

// A key without an entry needs only the base level: "CYCLE_START" and "StartCalibration" give
// BASE, while "MachineSetup" gives TECH.
int HmiCycleInterface::CommandLevel(const std::string& key) const
{
    const auto found = mCommandLevels.find(key);
    return found == mCommandLevels.end() ? NUserManagement::BASE : found->second;
}

HmiCycleInterface::~HmiCycleInterface()
{
    // Guards are withdrawn while they still exist; the members are destroyed only after this body
    // ends.
    for (const auto& guard : mCommandGuards) {
        HmiToParamBroker::UnguardCommand(std::string(PREFIX) + "_Command_Value", guard.get());
    }
    mCurrentPageParam.RemoveObserver(this);
    mCommandParam.RemoveObserver(this);
}

// Joins title and text key, then replaces spaces and colons: title "Probe Arm" with key "MOVE:UP"
// becomes "Probe_Arm_MOVE_UP". The interface must send exactly this form, because CommandChanged
// looks it up unchanged.
std::string HmiCycleInterface::CommandKey(const NPartCommand& command, const std::string& partTitle)
{
    std::string key = partTitle + "_" + command.GetTextId().GetKey();
    std::replace(key.begin(), key.end(), ' ', '_');
    std::replace(key.begin(), key.end(), ':', '_');
    return key;
}

int HmiCycleInterface::GetCommandID(const std::string& name) const
{
    const auto found = mCommands.find(name);
    return found == mCommands.end() ? UNKNOWN_COMMAND : found->second;
}

std::string HmiCycleInterface::GetCurrentPage() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    return mCurrentPage;
}

void HmiCycleInterface::SetCurrentPage(const std::string& page)
{
    // The lock is recursive so that an observer called from SetValue may set the page again on the
    // same thread. mLock must not be held here, since PageChanged takes it and it is not
    // recursive.
    const std::lock_guard<std::recursive_mutex> hold(mPageWriteLock);
    mCurrentPageParam.SetValue(page);
}

void HmiCycleInterface::StaticSetCurrentPage(HmiCycleInterface* self, std::string page)
{
    self->SetCurrentPage(page);
}

std::string HmiCycleInterface::GetLastCommand() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    return mLastCommand;
}

void HmiCycleInterface::UpdateObserver(NObservable* source, void*)
{
    if (source == &mCurrentPageParam) {
        PageChanged();
    } else if (source == &mCommandParam) {
        CommandChanged();
    }
}

void HmiCycleInterface::PageChanged()
{
    const std::string page = mCurrentPageParam.GetValue();
    if (page.empty()) {
        return;
    }
    {
        // Comparing and storing are one step under the lock, so two threads reporting the same
        // page cannot both pass. The block ends before the cycle is called.
        const std::lock_guard<std::mutex> hold(mLock);
        if (page == mCurrentPage) {
            return;
        }
        mCurrentPage = page;
    }
    const auto screen = mScreens.find(page);
    // A message on display decides what is shown until it is answered.
    if (screen == mScreens.end() || mCycle->GetMessage().GetState() == NCycleMessage::STATE_POSTED) {
        return;
    }
    std::printf("Sending Command to go to screen %s\n", page.c_str());
    // The screen number has to be in place before the command goes out: page "calibration" sets 4,
    // then SHOW_SCREEN is sent.
    mCycle->GetCommand().intParameterA.SetValue(screen->second);
    mCycle->SendCommand(NCycleCommand::SHOW_SCREEN, false);
}

// Clearing the parameter notifies CommandChanged again, which returns at its check for an empty
// value.
void HmiCycleInterface::ResetCommand()
{
    mCommandParam.SetValue("");
}

void HmiCycleInterface::CommandChanged()
{
    // A copy, so the text stays usable for lookups and output after ResetCommand has emptied the
    // parameter.
    const std::string value = mCommandParam.GetValue();
    if (value.empty()) {
        return;
    }
    std::printf("Processing Command %s\n", value.c_str());
    {
        // Stored after the check for an empty value, so a reset does not wipe the last command.
        const std::lock_guard<std::mutex> hold(mLock);
        mLastCommand = value;
    }
    NTracerCycleStatus& status = mCycle->GetTracerStatus();

    // Fixed words are tried first, then part commands, general commands, calibration flags and
    // verification flags; the first match wins. A text found in none of them sends nothing to the
    // cycle.
    if (value == "CYCLE_START") {
        std::printf("Processesing Cycle Start command \n");
        // An earlier stop is cleared before the process is requested, not after, so that a stop
        // arriving behind the start is kept.
        mCycle->ClearStop();
        std::printf("Sending Command %s\n", value.c_str());
        mCycle->SendCommand(GetCommandID("StartProcess"), false);
        ResetCommand();
        return;
    }
    if (value == "CYCLE_STOP") {
        if (status.IsStopRequested()) {
            return;
        }
        std::printf("Processing Cycle Stop command \n");
        const uint64_t now = static_cast<uint64_t>(NThread::GetTickMs());
        bool stop;
        {
            const std::lock_guard<std::mutex> hold(mLock);
            std::printf("Tick = %llu Last Stop Time = %llu\n", static_cast<unsigned long long>(now),
                        static_cast<unsigned long long>(mLastStopTick));
            // Unsigned: a tick below the stored one (the tick restarted) is never within.
            stop = !mStopped || now - mLastStopTick > static_cast<uint64_t>(STOP_DEBOUNCE_MS);
            if (stop) {
                // Only an accepted stop renews the time, so repeated presses do not lengthen the
                // waiting period.
                mLastStopTick = now;
                mStopped = true;
            }
        }
        // Called after the lock is released, so code run by the stop can use the getters, which
        // take mLock.
        if (stop) {
            mCycle->Stop();
        }
        ResetCommand();
        return;
    }
    if (value == "CYCLE_PAUSE") {
        status.SetPauseRequested(true);
        ResetCommand();
        return;
    }
    // These two stop at once, without the waiting period of CYCLE_STOP, and do not touch its
    // stored time.
    if (value == "STOP" || value == "EXIT") {
        mCycle->Stop();
        ResetCommand();
        return;
    }
    if (const auto part = mPartCommands.find(value); part != mPartCommands.end()) {
        ResetCommand();
        std::printf("Sending Command to Run PartCommand %s\n", value.c_str());
        // The command to run is stored before EXECUTE_PART_COMMAND is sent, since the cycle
        // command itself does not name the part command.
        mCycle->GetTracerCommand().mPartCommandToRun = part->second;
        mCycle->SendCommand(NCycleCommand::EXECUTE_PART_COMMAND, false);
        return;
    }
    if (const auto command = mCommands.find(value); command != mCommands.end()) {
        ResetCommand();
        std::printf("Sending Command %s\n", value.c_str());
        mCycle->SendCommand(command->second, false);
        return;
    }
    if (const auto action = mCalibrationActions.find(value); action != mCalibrationActions.end()) {
        // The cycle command is the same for each calibration; the flag set here, ahead of sending,
        // tells which one was chosen. Verification below works the same way.
        action->second->SetValue(true);
        ResetCommand();
        std::printf("Sending Command to run Calibration \n");
        mCycle->SendCommand(NCycleCommand::START_CALIBRATION, true);
        return;
    }
    if (const auto action = mVerificationActions.find(value); action != mVerificationActions.end()) {
        action->second->SetValue(true);
        ResetCommand();
        std::printf("Sending Command to run Verifiy Calibration \n");
        mCycle->SendCommand(NCycleCommand::VERIFY_CALIBRATION, true);
    }
}

void HmiCycleInterface::SetMessagePoster(MessagePoster poster)
{
    const std::lock_guard<std::mutex> hold(mLock);
    mPoster = std::move(poster);
}

// Reboots only if the message was not aborted and its response is RES_OK. A failed reboot comes
// back as text and is shown to the operator in a second message.
void HmiCycleInterface::SendRestartMessage(NCycleMessage& message)
{
    MessagePoster poster;
    {
        // The poster is copied under the lock and called outside it: it can wait for the operator,
        // and holding mLock meanwhile would block the getters and command handling.
        const std::lock_guard<std::mutex> hold(mLock);
        poster = mPoster;
    }
    if (poster) {
        try {
            poster(message);
        } catch (const std::exception& caught) {
            // A stop while the question waited: the operator chose nothing.
            NLog::Log("HmiCycleInterface", NLog::LOG_UI, NLog::LOG_LEVEL_2, "restart question ended: %s", caught.what());
            // Marks the message so that the test below skips the reboot, whatever response was
            // preset.
            message.SetState(NCycleMessage::STATE_ABORTED);
        }
    }
    // Only an answer counts: an abort leaves the response as the question preset it.
    if (message.IsAborted() || message.responseId.GetValue() != NCycleMessage::RES_OK) {
        std::printf("skip issuing restart command\n");
        return;
    }
    std::printf("Issue restart command\n");
    const std::string failure = Reboot();
    if (failure.empty()) {
        return;
    }
    TellOperator(Text("REBOOT_FAILED", NUtils::NWStringVar("REASON", failure)));
}

// Returns false only when no poster is set. The text is logged before that check, so it is on
// record even when it cannot be shown.
bool HmiCycleInterface::TellOperator(const std::string& text)
{
    MessagePoster poster;
    {
        const std::lock_guard<std::mutex> hold(mLock);
        poster = mPoster;
    }
    NLog::Log("HmiCycleInterface", NLog::LOG_UI, NLog::LOG_LEVEL_1, "told the operator: %s", text.c_str());
    if (!poster) {
        return false;
    }
    NCycleMessage message;
    message.type.SetValue(NCycleMessage::MSG_TYPE_ERROR);
    message.buttons.SetValue(NCycleMessage::MSG_BUTTONS_OK);
    message.text.SetValue(text);
    try {
        poster(message);
    } catch (const std::exception& caught) {
        // Stopped while it was shown: it has been seen.
        NLog::Log("HmiCycleInterface", NLog::LOG_UI, NLog::LOG_LEVEL_2, "message ended early: %s", caught.what());
    }
    return true;
}

std::vector<std::string> HmiCycleInterface::RebootCommand()
{
    return NCommandRunner::AsRoot({"/usr/bin/systemctl", "reboot"});
}

// A failed sync is logged but does not hold back the reboot. Only a failure of the reboot command
// itself is returned; an empty text means that it started and ended with status 0.
std::string HmiCycleInterface::Reboot()
{
    // What is not on the disk yet would be lost by the reboot: it waits for the sync.
    const std::shared_ptr<NCommandRunner> runner = NCommandRunner::Get();
    const std::vector<std::string> sync = {"/usr/bin/sync"};
    const std::string syncFailure = FailureOf(sync, runner->Run(sync));
    if (!syncFailure.empty()) {
        NLog::Log("HmiCycleInterface", NLog::LOG_SYS, NLog::LOG_LEVEL_1, "sync before the reboot failed: %s",
                  syncFailure.c_str());
    }
    const std::vector<std::string> reboot = RebootCommand();
    // sudo says on its standard error why it refused: the operator reads that.
    const std::string failure = FailureOf(reboot, runner->RunCollectingErrors(reboot));
    if (!failure.empty()) {
        NLog::Log("HmiCycleInterface", NLog::LOG_SYS, NLog::LOG_LEVEL_1, "reboot failed: %s", failure.c_str());
    }
    return failure;
}

// Success gives an empty text. Otherwise the words are joined with spaces and the most telling
// text is chosen: {"/usr/bin/systemctl", "reboot"} with status 1 and error output "Access
// denied\n" gives "/usr/bin/systemctl reboot ended with status 1: Access denied".
std::string HmiCycleInterface::FailureOf(const std::vector<std::string>& argv, const NCommandResult& result)
{
    if (result.mStarted && result.mExitCode == 0) {
        return {};
    }
    std::string line;
    for (const std::string& word : argv) {
        line += (line.empty() ? "" : " ") + word;
    }
    NUtils::NWStringVar variables("COMMAND", line);
    // Checked before the status is used, because a command that did not start has no exit status
    // to report.
    if (!result.mStarted) {
        return Text("COMMAND_NOT_STARTED", variables);
    }
    variables.Set("STATUS", std::to_string(result.mExitCode));
    const std::string error = FirstLine(result.mErrorOutput);
    if (error.empty()) {
        return Text("COMMAND_FAILED", variables);
    }
    variables.Set("ERROR", error);
    return Text("COMMAND_FAILED_SAYING", variables);
}
