/*
 * Implements the common base of a hardware unit, which owns its commands, status rows and setting
 * rows and keeps its last error beside a has-error flag. Commands are owned by mCommands, while
 * mCommandList and mShownCommands point to the same objects in the order they were added. The
 * periodic hooks do nothing here. StopHardware goes through the command list and runs the commands
 * marked as stop commands.
 */
#include "tracer/NPart.h"

#include "tracer/NPartCommand.h"
#include "tracer/NPart_Language.h"
#include "tracer/TracerText.h"
#include "utils/NLog.h"
#include "utils/NWTranslator.h"

void NPart_Language::DefineText()
{
    SetText("MAIN_POWER_OFF", "The main power line is off.");
    SetText("ERR_MACHINE_EXCEPTION", "Machine error.");
}

namespace {

const NUtils::NWClassID& PartClass()
{
    return TracerText::ClassOf<NPart_Language>();
}

} // namespace

// mLog is declared before mUID, so it is built from uid before uid is moved away; the member order
// matters. mError starts with the general machine text although mHasError is still false.
NPart::NPart(std::string uid, const NUtils::NWStringID& title, std::string revision, bool)
    : mPartText(PartClass()),
      mLog(uid),
      mTitle(title),
      mUID(std::move(uid)),
      mError(NUtils::NWStringID(&PartClass(), "ERR_MACHINE_EXCEPTION"))
{
    mRevision.Init(revision, "Revision");
    mRevision.SetValue(revision);
    mRevision.SetUILabel("Rev.");
    mHasError.Init(false, "HasError");
    mVisible.Init(true, "Visible");
}

NPart::~NPart()
{
    DeleteCommands();
}

void NPart::DeleteCommands()
{
    // The plain pointers go before the objects they point to. A second call finds empty lists, so
    // a subclass destructor and this class's own can both call it.
    mShownCommands.clear();
    mCommandList.clear();
    mCommands.clear();
}

bool NPart::SlowUpdate(bool)
{
    return false;
}

void NPart::FastUpdate(bool)
{
}

bool NPart::ResetInitFlagsIfNeeded(bool)
{
    return false;
}

NPartCommand* NPart::AddCommand(std::unique_ptr<NPartCommand> command, bool show)
{
    // Taken before the move, which leaves command null.
    NPartCommand* added = command.get();
    mCommands.push_back(std::move(command));
    mCommandList.push_back(added);
    if (show) {
        mShownCommands.push_back(added);
    }
    return added;
}

void NPart::AddStatus(const NUtils::NWStringID& label, NParam* param)
{
    mStatuses.push_back(std::make_unique<NPartStatus>(label, param));
}

void NPart::AddSetting(const NUtils::NWStringID& label, NParam* param)
{
    mSettings.push_back(std::make_unique<NPartSetting>(label, param));
}

std::string NPart::GetTranslatedName() const
{
    const NUtils::NWString title =
        NUtils::NWTranslator::GetTranslator()->GetText(mTitle, NUtils::NWTranslator::GetCurrentLanguage());
    return title.ToString() + " (" + mUID + ")";
}

void NPart::CheckMainPowerLine() const
{
    if (mMainPower != nullptr && !mMainPower->GetValue()) {
        throw NUtils::NWException(&mPartText, "MAIN_POWER_OFF");
    }
}

void NPart::SetError(const NUtils::NWException& error)
{
    // Stored before the flag is raised, so whoever sees the flag finds the new error.
    mError = error;
    mHasError.SetValue(true);
}

void NPart::ClearError()
{
    mError = NUtils::NWException();
    mHasError.SetValue(false);
}

void NPart::StopHardware()
{
    for (NPartCommand* command : mCommandList) {
        if (!command->mIsStopCommand) {
            continue;
        }
        const std::string name = command->GetLogName();
        // Each command has its own try block, so a failure is logged and the next stop command
        // still runs. Calling ExecuteCommand directly bypasses the checks and the running mark of
        // the command's Do.
        try {
            command->ExecuteCommand();
            command->PostExecution();
            NLog::Log(&mLog, NLog::LOG_MACHINE, NLog::LOG_LEVEL_7, "Hardware stopped with command %s", name.c_str());
        } catch (const NUtils::NWException& error) {
            NLog::Log(&mLog, NLog::LOG_MACHINE, NLog::LOG_LEVEL_7, "Error while stopping with using command %s: Error = %s",
                      name.c_str(), error.ToString().c_str());
        } catch (...) {
            NLog::Log(&mLog, NLog::LOG_MACHINE, NLog::LOG_LEVEL_7, "System error while stopping using command %s.",
                      name.c_str());
        }
    }
}
