#include "cycle/NSetupSaveNotice.h"

#include "cycle/CycleText.h"
#include "cycle/NCycle.h"
#include "cycle/NCycleMessage.h"
#include "cycle/NCycleState.h"
#include "cycle/NSetupSaveNotice_Language.h"
#include "params/NSetupSaveReport.h"
#include "utils/NLog.h"
#include "utils/NWStringVar.h"

#include <exception>

void NSetupSaveNotice_Language::DefineText()
{
    SetText("SETTINGS_NOT_SAVED", "Settings cannot be saved: %REASON%");
}

NSetupSaveNotice::NSetupSaveNotice(NCycle& cycle)
    : NUtils::NWLanguage(CycleText::ClassOf<NSetupSaveNotice_Language>()), mCycle(cycle)
{
    mWorker.Start([this] { Run(); });
}

NSetupSaveNotice::~NSetupSaveNotice() = default;

void NSetupSaveNotice::RequestStopForJoin()
{
    mStop.store(true);
    NSetupSaveReport::Get().Wake();
}

void NSetupSaveNotice::Run()
{
    NSetupSaveReport& report = NSetupSaveReport::Get();
    // The tell count the operator is up to date with.
    uint64_t handled = 0;
    NSetupSaveReport::State state = report.GetState();
    while (!mStop.load()) {
        if (state.mReason.empty()) {
            handled = state.mTold;
        } else if (state.mTold != handled) {
            Tell(handled);
        }
        mLookedTold.store(state.mTold);
        mLookedFailedWrites.store(state.mFailedWrites);
        state = report.WaitForNews(state, [this] { return mStop.load(); });
    }
}

void NSetupSaveNotice::Tell(uint64_t& handled)
{
    bool taken = false;
    uint64_t told = handled;
    const std::function<void(NCycleState&)> post = [&](NCycleState& current) {
        // The cycle may have been busy for a while: saving may work again by now, or
        // fail for a newer reason, which this message then tells instead.
        const NSetupSaveReport::State now = NSetupSaveReport::Get().GetState();
        taken = true;
        told = now.mTold;
        if (now.mReason.empty()) {
            return;
        }
        NCycleMessage message;
        message.type.SetValue(NCycleMessage::MSG_TYPE_ERROR);
        message.buttons.SetValue(NCycleMessage::MSG_BUTTONS_OK);
        message.text.SetValue(NUtils::NWStringVar("REASON", now.mReason)
                                  .ReplaceVariables(GetTranslatedText("SETTINGS_NOT_SAVED").ToString()));
        mShown.fetch_add(1);
        current.SendCycleMessage(message);
    };
    try {
        mCycle.RunOnCycle(post);
    } catch (const std::exception& caught) {
        // Stopped or ended while it was shown: the operator has seen it.
        NLog::Log(&mLog, NLog::LOG_CYCLE, NLog::LOG_LEVEL_2, "The settings message ended early: %s", caught.what());
    } catch (...) {
        NLog::Log(&mLog, NLog::LOG_CYCLE, NLog::LOG_LEVEL_2, "The settings message ended early");
    }
    if (taken) {
        handled = told;
    }
}
