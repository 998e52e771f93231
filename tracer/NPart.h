#pragma once

#include "params/NBoolParam.h"
#include "params/NUIBoolParam.h"
#include "params/NUIStringParam.h"
#include "tracer/NPartSetting.h"
#include "tracer/NPartStatus.h"
#include "utils/NLogSource.h"
#include "utils/NWException.h"
#include "utils/NWLanguage.h"
#include "utils/NWStringID.h"

#include <memory>
#include <string>
#include <vector>

class NPartCommand;

// One named hardware unit of the instrument: an axis or the barcode reader. It
// shows status rows, setting rows and commands on the diagnostics page, keeps its
// last hardware error and is updated by the machine's parts-update thread.
class NPart {
public:
    // The fourth argument is the same in every part of this machine.
    NPart(std::string uid, const NUtils::NWStringID& title, std::string revision, bool standard = true);
    NPart(const NPart&) = delete;
    NPart& operator=(const NPart&) = delete;
    virtual ~NPart();

    // Periodic hooks of the parts-update thread. SlowUpdate tells whether it did work.
    virtual bool SlowUpdate(bool force);
    virtual void FastUpdate(bool force);
    virtual bool ResetInitFlagsIfNeeded(bool force);

    // Takes ownership; a shown command is listed as a button.
    NPartCommand* AddCommand(std::unique_ptr<NPartCommand> command, bool show = true);
    template <typename Command>
    Command* AddCommand(std::unique_ptr<Command> command, bool show = true)
    {
        Command* added = command.get();
        AddCommand(std::unique_ptr<NPartCommand>(std::move(command)), show);
        return added;
    }
    void AddStatus(const NUtils::NWStringID& label, NParam* param);
    void AddSetting(const NUtils::NWStringID& label, NParam* param);

    std::string GetUID() const { return mUID; }
    // "<title in the current language> (<UID>)".
    std::string GetTranslatedName() const;
    void CheckMainPowerLine() const;

    // Stores a hardware error and raises has-error.
    void SetError(const NUtils::NWException& error);
    void ClearError();
    NUtils::NWException GetError() const { return mError; }

    // Runs every stop command at once, without checks or waiting; nothing escapes.
    void StopHardware();

    const std::vector<NPartCommand*>& GetCommands() const { return mCommandList; }
    const std::vector<NPartCommand*>& GetShownCommands() const { return mShownCommands; }
    const std::vector<std::unique_ptr<NPartStatus>>& GetStatuses() const { return mStatuses; }
    const std::vector<std::unique_ptr<NPartSetting>>& GetSettings() const { return mSettings; }
    const NUtils::NWStringID& GetTitle() const { return mTitle; }

    // Not owned; the part is powered only while it is true. Null means always powered.
    NBoolParam* mMainPower = nullptr;
    NUIStringParam mRevision;
    NUIBoolParam mHasError;
    NBoolParam mVisible;

protected:
    // Subclasses call it first in their destructor: commands stop observing the
    // subclass's parameters while those still exist.
    void DeleteCommands();

    NUtils::NWLanguage mPartText;
    NLogSource mLog;

private:
    std::vector<NPartCommand*> mShownCommands;
    std::vector<std::unique_ptr<NPartStatus>> mStatuses;
    std::vector<std::unique_ptr<NPartSetting>> mSettings;
    std::vector<std::unique_ptr<NPartCommand>> mCommands;
    // The same commands in order, as plain pointers for the callers.
    std::vector<NPartCommand*> mCommandList;
    NUtils::NWStringID mTitle;
    std::string mUID;
    NUtils::NWException mError;
};
