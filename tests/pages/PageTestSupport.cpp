/*
 * Sets up and tears down the surroundings for page tests: a headless cycle whose first state posts
 * one prepared message, and the set-up pages placed on that cycle. PageRig::Build must run before
 * SetupPages is constructed, because the pages take the cycle and the HMI interface that Build
 * creates. The answer travels from the scripted state to the test through the shared Outcome,
 * guarded by its lock. Teardown runs against the build order: the cycle ends first, then the
 * input, then the interface.
 */
#include "tests/pages/PageTestSupport.h"

#include "machine/NJobStoragePreferences.h"
#include "machine/NPreferences.h"
#include "pages/PageAdvCalibration.h"
#include "pages/PageBackupRestore.h"
#include "pages/PageCalibration.h"
#include "pages/PageCounters.h"
#include "pages/PageCycleHostLinks.h"
#include "pages/PageCyclePreferences.h"
#include "pages/PageDiagnostics.h"
#include "pages/PageLogFiles.h"
#include "pages/PageMaintenance.h"
#include "pages/PageSoftwareUpdate.h"
#include "pages/PageSupport.h"
#include "params/NSetupSystem.h"

#include <filesystem>
#include <vector>

namespace PageTest {

PageRig::PageRig()
{
    hmi.RecordSends();
}

PageRig::~PageRig()
{
    // The cycle is ended while the interface on it still exists, and input is ended before the
    // interface goes, so neither can reach a destroyed interface.
    EndCycle();
    EndInput();
    interface.reset();
}

// With an empty fill the state returns without posting anything, and Returned stays false.
void PageRig::Build(std::function<void(NCycleMessage&)> fill)
{
    auto first = std::make_unique<CycleTest::ScriptedState>(cycle.mStatus, &cycle.mMachine);
    // The lambda keeps its own share of the outcome, so the state can write to it even if the
    // rig's pointer has gone.
    std::shared_ptr<Outcome> noted = outcome;
    first->mExecute = [fill, noted](CycleTest::ScriptedState& state) {
        if (!fill) {
            return;
        }
        NCycleMessage message;
        fill(message);
        state.SendCycleMessage(message);
        // Locked only after the send is back. Holding the lock during the send would block a test
        // that polls Returned meanwhile.
        const std::lock_guard<std::mutex> hold(noted->mLock);
        noted->mReturned = true;
        noted->mResponse = message.responseId.GetValue();
        noted->mIntValue = message.intValueA.GetValue();
        noted->mStringValue = message.stringValueA.GetValue();
        noted->mState = message.GetState();
    };
    cycle.Build(std::move(first));
    // The page under test answers, not the cycle tests' scripted operator.
    cycle.mCycle->GetMessage().RemoveObserver(cycle.mOperator.get());
    // Takes a plain pointer to the cycle, so it has to come after cycle.Build and be gone before
    // the cycle.
    interface = std::make_unique<HmiCycleInterface>(cycle.mCycle.get());
}

void PageRig::EndCycle()
{
    // mStarted is tested first, so a rig that was never built or started does not touch mCycle.
    // Once the cycle has ended, a further call returns at once, which lets a test call this before
    // the destructor does.
    if (!mStarted || cycle.mCycle->HasEnded()) {
        return;
    }
    cycle.mStatus->SetExitRequested(true);
    HmiTest::WaitUntil([this] { return cycle.mCycle->HasEnded(); });
}

void PageRig::EndInput()
{
    hmi.Quiet();
}

bool PageRig::Returned()
{
    const std::lock_guard<std::mutex> hold(outcome->mLock);
    return outcome->mReturned;
}

SetupPages::SetupPages(PageRig& rig, NMachineParts& parts)
{
    mDiagnostics = std::make_unique<PageDiagnostics>(&parts);
    mMaintenance = std::make_unique<PageMaintenance>();
    mCounterPage = std::make_unique<PageCounters>(&mCounters);
    // Needs a rig whose Build has run; before that the interface pointer is null.
    mBackupRestore = std::make_unique<PageBackupRestore>(nullptr, rig.interface.get());
    mCalibration = std::make_unique<PageCalibration>();
    mLogFiles = std::make_unique<PageLogFiles>();
    // The preference groups as the machine gathers them for the page.
    std::filesystem::create_directories("savedJobs");
    mPreferences = std::make_unique<NPreferences>();
    // Plain pointers to objects that mPreferences keeps owning.
    mPreferenceGroups.Add(mPreferences.get());
    mPreferenceGroups.Add(mPreferences->mJobStoragePreferences.get());
    mPreferenceGroups.Add(mPreferences->mCommPreferences.get());
    mPreferenceGroups.Add(mPreferences->mFrameTraceDefaults.get());
    mPreferenceGroups.Add(mPreferences->mPatternTraceDefaults.get());
    mPreferenceGroups.Add(mPreferences->mOperatorPrompts.get());
    mPreferenceGroups.Add(mPreferences->mVerificationPreferences.get());
    // Built before the cycle preferences page, which is given a pointer to it.
    mHostLinks = std::make_unique<PageCycleHostLinks>(*rig.cycle.mCycle, mHostInstance);
    mCyclePreferences = std::make_unique<PageCyclePreferences>(
        PageCyclePreferences::Groups{&mPreferenceGroups, mPreferences->mJobStoragePreferences.get(),
                                     mPreferences->mCommPreferences.get(),
                                     mPreferences->mVerificationPreferences.get()},
        rig.cycle.mStatus, &rig.cycle.mCycle->GetMessage(), rig.interface.get(), mHostLinks.get());
    mCyclePreferences->CreatePage();
    mAdvCalibration = std::make_unique<PageAdvCalibration>(mPreferences->mMachineValues.get(), rig.cycle.mStatus);
    mSupport = std::make_unique<PageSupport>();
    mSimulation.Init(false, "SimulationMode");
    PageSoftwareUpdate::Settings update;
    update.mFindDisks = [] { return std::vector<std::string>{}; };
    update.mWatchPeriodMs = 3600000;
    std::shared_ptr<NManualTickClock> clock = rig.hmi.mClock;
    // Sleeping moves the manual clock instead of waiting, so the one-hour watch period costs no
    // real time. The callback holds a share of the clock.
    update.mSleep = [clock](int ms) { clock->AdvanceMs(ms); };
    mSoftwareUpdate = std::make_unique<PageSoftwareUpdate>(&mSimulation, rig.interface.get(), update);
}

SetupPages::~SetupPages()
{
    // Users go before what they use: the cycle preferences page before its host links, and both
    // preference pages before mPreferences.
    mSoftwareUpdate.reset();
    mSupport.reset();
    mAdvCalibration.reset();
    mCyclePreferences.reset();
    mHostLinks.reset();
    mPreferences.reset();
    NSetupSystem::RemoveParamGroup(NJobStoragePreferences::FILE_NAME);
    mLogFiles.reset();
    mCalibration.reset();
    mBackupRestore.reset();
    mCounterPage.reset();
    mMaintenance.reset();
    mDiagnostics.reset();
}

} // namespace PageTest
