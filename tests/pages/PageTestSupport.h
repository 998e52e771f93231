#pragma once

#include "cycle/NCycleMessage.h"
#include "cycle/NTracerCycleHostInstance.h"
#include "hmi/HmiCycleInterface.h"
#include "machine/NCounters.h"
#include "params/NBoolParam.h"
#include "params/NParamGroup.h"
#include "tests/cycle/CycleTestSupport.h"
#include "tests/hmi/HmiTestSupport.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class NMachineParts;
class NPreferences;
class PageAdvCalibration;
class PageBackupRestore;
class PageCalibration;
class PageCounters;
class PageCycleHostLinks;
class PageCyclePreferences;
class PageDiagnostics;
class PageLogFiles;
class PageMaintenance;
class PageSoftwareUpdate;
class PageSupport;

namespace PageTest {

// What the posting state got back from the operator.
struct Outcome {
    std::mutex mLock;
    bool mReturned = false;
    int mResponse = -1;
    int mIntValue = 0;
    std::string mStringValue;
    int mState = -1;
};

// The brokers with the recorded output side, the headless cycle whose first state
// posts one message and notes the answer, and the HMI's cycle interface. The page
// under test is built by the test after the rig and must be gone before it:
// EndCycle stops the cycle thread first.
class PageRig {
public:
    PageRig();
    ~PageRig();

    // The first state posts the message that fill prepares, once the cycle runs.
    void Build(std::function<void(NCycleMessage&)> fill);
    void Start()
    {
        cycle.Start();
        mStarted = true;
    }
    void EndCycle();
    // Ends the brokers, the input broker first, which waits for its setters, so that
    // nothing of the UX server's input still runs in a page the test is about to
    // destroy.
    void EndInput();

    bool Returned();
    std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();

    HmiTest::HmiRig hmi;
    CycleTest::CycleRig cycle;
    std::unique_ptr<HmiCycleInterface> interface;

private:
    bool mStarted = false;
};

// The set-up pages on the rig's cycle, as the start-up builds them after the
// operator pages: the machine's preference groups, its parts, counters without the
// material store, no removable disks. End the rig's input before they go.
class SetupPages {
public:
    SetupPages(PageRig& rig, NMachineParts& parts);
    ~SetupPages();

    NUtils::NParamGroup mPreferenceGroups{"Preferences"};
    std::unique_ptr<NPreferences> mPreferences;
    NCounters mCounters{nullptr, nullptr};
    NTracerCycleHostInstance mHostInstance{"0"};
    NBoolParam mSimulation;
    std::unique_ptr<PageDiagnostics> mDiagnostics;
    std::unique_ptr<PageMaintenance> mMaintenance;
    std::unique_ptr<PageCounters> mCounterPage;
    std::unique_ptr<PageBackupRestore> mBackupRestore;
    std::unique_ptr<PageCalibration> mCalibration;
    std::unique_ptr<PageLogFiles> mLogFiles;
    std::unique_ptr<PageCycleHostLinks> mHostLinks;
    std::unique_ptr<PageCyclePreferences> mCyclePreferences;
    std::unique_ptr<PageAdvCalibration> mAdvCalibration;
    std::unique_ptr<PageSupport> mSupport;
    std::unique_ptr<PageSoftwareUpdate> mSoftwareUpdate;
};

} // namespace PageTest
