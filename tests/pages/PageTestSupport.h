#pragma once

#include "cycle/NCycleMessage.h"
#include "hmi/HmiCycleInterface.h"
#include "tests/cycle/CycleTestSupport.h"
#include "tests/hmi/HmiTestSupport.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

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
    // Ends the input broker and waits for its setters, so that nothing of the UX
    // server's input still runs in a page the test is about to destroy.
    void EndInput();

    bool Returned();
    std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();

    HmiTest::HmiRig hmi;
    CycleTest::CycleRig cycle;
    std::unique_ptr<HmiCycleInterface> interface;

private:
    bool mStarted = false;
};

} // namespace PageTest
