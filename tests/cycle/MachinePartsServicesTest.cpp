/*
 * Runs the cycle from a reset wait to its ready state over a real NMachineParts and checks that
 * the reset clears a failed part. PartsMachine supplies fixed settings and leaves the rest to its
 * base class, which works on the same parts object the test inspects. The test plants an error,
 * starts the rig, waits for three states, then compares the history, the operator's question and
 * the parts' state.
 */
#include "cycle/NCycleMachineParts.h"
#include "cycle/WAIT_FOR_RESET.h"
#include "machine/NMachineParts.h"
#include "machine/NScheduler.h"
#include "tests/cycle/CycleTestSupport.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

using CycleTest::CycleRig;
using CycleTest::WaitUntil;

namespace {

// The machine's parts with the real stop task; the settings as the scripted machine.
class PartsMachine : public NCycleMachineParts {
public:
    explicit PartsMachine(NMachineParts& parts) : NCycleMachineParts(parts) {}
    bool IsSetupLoaded() const override { return true; }
    void FetchMaterialCounter(const std::string&) override {}
    void SetTechAccessCode(const std::string&) override {}
    int GetTraceDelay() const override { return 0; }
    bool IsAutoSendWhenDone() const override { return false; }
    // Neither kind of verification is asked for, in line with the expected history, which has no
    // state between RESET and READY.
    bool IsVerifyOnStartup() const override { return false; }
    bool IsVerifyOnTraceCount() const override { return false; }
    int GetTraceCounter() const override { return 0; }
    void SetTraceCounter(int) override {}
    int GetTraceCountTrigger() const override { return 200; }
    int GetVerificationType() const override { return 1; }
    void IncrementMachineCounter(const std::string&) override {}
    void IncrementGenericCounter(const std::string&) override {}
    void WriteBackup(const std::string&, const std::string&, const std::function<bool()>&) override {}
    void LimitBackups() override {}
};

} // namespace

TEST(MachinePartsServices, AResetRunsTheMachineStopTaskAndClearsThePartsErrors)
{
    ZandorTest::ScratchDir scratch;
    NScheduler scheduler;
    scheduler.Resume();
    NMachineParts parts(&scheduler);
    auto owned = std::make_unique<CycleTest::TestPart>();
    // Kept because ownership moves into parts on the next line; the error is set and read back
    // through this pointer.
    CycleTest::TestPart* part = owned.get();
    parts.AddPart(std::move(owned));
    part->SetError(NUtils::NWException(std::string("axis lost")));
    PartsMachine machine(parts);

    CycleRig rig;
    rig.Build(std::make_unique<NTracerCycleStates::WAIT_FOR_RESET>(rig.mStatus, &machine, nullptr), &machine);
    rig.Start();
    ASSERT_TRUE(rig.WaitForHistory(3));
    EXPECT_EQ(rig.History(), (std::vector<std::string>{"WAIT_FOR_RESET", "RESET", "READY"}));
    EXPECT_EQ(rig.mOperator->Questions(),
              std::vector<std::string>{"Machine had a critical error that requires a restart to continue. Press OK to restart"});
    EXPECT_FALSE(part->mHasError.GetValue());
    EXPECT_EQ(parts.GetStopState(), NMachineParts::NO_STOP);
    EXPECT_TRUE(parts.mUpdatesEnabled.load()) << "READY lets the parts update again";
    // Ends the cycle while the machine, the parts and the scheduler it works with still exist.
    rig.mCycle.reset();
}
