#include "tests/pages/PageTestSupport.h"

namespace PageTest {

PageRig::PageRig()
{
    hmi.RecordSends();
}

PageRig::~PageRig()
{
    EndCycle();
    EndInput();
    interface.reset();
}

void PageRig::Build(std::function<void(NCycleMessage&)> fill)
{
    auto first = std::make_unique<CycleTest::ScriptedState>(cycle.mStatus, &cycle.mMachine);
    std::shared_ptr<Outcome> noted = outcome;
    first->mExecute = [fill, noted](CycleTest::ScriptedState& state) {
        if (!fill) {
            return;
        }
        NCycleMessage message;
        fill(message);
        state.SendCycleMessage(message);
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
    interface = std::make_unique<HmiCycleInterface>(cycle.mCycle.get());
}

void PageRig::EndCycle()
{
    if (!mStarted || cycle.mCycle->HasEnded()) {
        return;
    }
    cycle.mStatus->SetExitRequested(true);
    HmiTest::WaitUntil([this] { return cycle.mCycle->HasEnded(); });
}

void PageRig::EndInput()
{
    HmiToParamBroker::ResetInstance();
}

bool PageRig::Returned()
{
    const std::lock_guard<std::mutex> hold(outcome->mLock);
    return outcome->mReturned;
}

} // namespace PageTest
