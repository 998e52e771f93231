#pragma once

#include "Pages_types.h"
#include "params/NBoolParam.h"
#include "params/NStringParam.h"
#include "utils/NLogSource.h"
#include "utils/NObserver.h"
#include "utils/NWLanguage.h"

#include <memory>
#include <string>

class NCycleStateView;
class NMachine;
class NTracerCycle;
class NUxBool;
class NUxString;
class NUxUserManagement;

// The page "home": the page tiles, the power tile, the machine set-up button, the
// version, the language, the inactivity settings, the bird-view time-out and the
// login dialog. Set-up and reset are for a logged-in user (Tech or Admin): the
// level is checked when the command arrives, not only by hiding the button.
class PageHome : public UxPage, public NUtils::NWLanguage, public NObserver {
public:
    static constexpr const char* PAGE_ID = "home";
    static constexpr const char* PREFIX = "amqp://pagehome";
    static constexpr const char* VERSION = "1.6.0~alpha.7";

    // machine may be null: the machine's own values are then left out of the page.
    PageHome(NMachine* machine, NTracerCycle* cycle);
    PageHome(const PageHome&) = delete;
    PageHome& operator=(const PageHome&) = delete;
    ~PageHome() override;

    void CreatePage();
    void UpdateObserver(NObservable* source, void* hint) override;

    UxPage Record() const { return *this; }

    NBoolParam mDisableSetupBtn;
    NBoolParam mShowSetup;
    NStringParam mCommand;

private:
    void MachineCommand(const std::string& command);
    void LevelChanged();

    NMachine* mMachine;
    NTracerCycle* mCycle;
    NLogSource mLog{"PageHome"};
    std::unique_ptr<NCycleStateView> mState;
    std::unique_ptr<NUxBool> mDisableSetupWidget;
    std::unique_ptr<NUxBool> mShowSetupWidget;
    std::unique_ptr<NUxBool> mCycleRunningWidget;
    std::unique_ptr<NUxString> mCommandWidget;
    std::unique_ptr<NUxUserManagement> mLogin;
};
