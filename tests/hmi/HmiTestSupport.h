#pragma once

#include "hmi/HmiToParamBroker.h"
#include "hmi/ParamToHmiBroker.h"
#include "machine/NUserManagement.h"
#include "tests/support/ScratchDir.h"
#include "utils/NManualTickClock.h"
#include "utils/NObserver.h"
#include "utils/NScriptedCommandRunner.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace HmiTest {

using Sent = std::pair<std::string, std::string>;

// Polls until the condition holds or the time is up; true when it held.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 10000);
// The text of a log category's file once the log thread has written it.
bool LogHas(const std::string& text, int timeoutMs = 5000);

// Records the values a parameter takes, on whichever thread sets them; the test
// reads them under the recorder's lock, which also orders the setter's writes
// before the test's reads. It leaves its parameter only once the input broker is
// idle, so that no setter is still walking the parameter's observers.
class Recorder : public NObserver {
public:
    Recorder(NObservable& observed, std::function<std::string()> read);
    ~Recorder() override;
    void UpdateObserver(NObservable* source, void* hint) override;
    std::vector<std::string> Values();
    bool WaitForCount(size_t count, int timeoutMs = 10000);
    // Runs inside every notification, on the setter's thread.
    std::function<void(const std::string&)> mReaction;

private:
    NObservable& mObserved;
    std::function<std::string()> mRead;
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<std::string> mValues;
};

// A working folder with "setup/" and "logs/" for the user management, cheap
// access-code hashing, fresh brokers with a recording sender on the output side,
// and the tick on a manual clock.
class HmiRig {
public:
    explicit HmiRig(bool startThreads = true);
    ~HmiRig();
    HmiRig(const HmiRig&) = delete;
    HmiRig& operator=(const HmiRig&) = delete;

    // Brings the brokers back to their first state: after it no setter and no send
    // of theirs runs any more, so the test's parameters and senders may go. The
    // rig's end does it too; the next test's start brings back the rest.
    void Quiet();

    // The output broker sends into the recorder from now on.
    void RecordSends();
    std::vector<Sent> Sends();
    bool WaitForSend(const Sent& expected, int timeoutMs = 10000);
    // The values sent on one URI, in order.
    std::vector<std::string> SentOn(const std::string& uri);
    void ClearSends();

    // What the UX server sends: one input on the URI.
    void Input(const std::string& uri, const std::string& value);
    // The login dialog, as the home page drives it.
    void Login(int level);

    HmiToParamBroker& In() { return *HmiToParamBroker::GetInstance(); }
    // The rig is who builds the output broker: on the first ask, with the settings
    // configured by then, and again on an ask after Quiet.
    ParamToHmiBroker& Out() { return *ParamToHmiBroker::Create(); }
    NUserManagement& Users() { return *NUserManagement::GetInstance(); }

    std::shared_ptr<NManualTickClock> mClock = std::make_shared<NManualTickClock>(1000000000);
    std::shared_ptr<NScriptedCommandRunner> mRunner = std::make_shared<NScriptedCommandRunner>();

private:
    // Quick brokers for the tests: no start delay, a short stall.
    static void ConfigureBrokers();

    ZandorTest::ScratchDir mScratch;
    std::mutex mLock;
    std::vector<Sent> mSends;
};

} // namespace HmiTest
