/*
 * Drives the two HMI brokers in tests and gathers what comes out of them. Input puts a record into
 * the input broker, whose setters change parameters and so notify a Recorder; values leaving
 * through the output broker land in the rig's list of sends. Both lists are filled on other
 * threads, so each has its own lock and is handed out as a copy. The settings must be configured
 * before a broker is first asked for, and the brokers must be quiet before the rig goes.
 */
#include "tests/hmi/HmiTestSupport.h"
#include "tests/support/FileText.h"
#include "tests/support/WaitUntil.h"

#include "params/NSetupSystem.h"
#include "utils/NCommandRunner.h"
#include "utils/NLog.h"
#include "utils/NProcessState.h"
#include "utils/NTickClock.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace HmiTest {

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    return ZandorTest::WaitUntil(condition, std::chrono::milliseconds(timeoutMs));
}

bool LogHas(const std::string& text, int timeoutMs)
{
    // The log file is read anew on every poll, and a match anywhere in it counts, lines written
    // earlier in the test included.
    const std::string path = NLog::GetLogFileName(NLog::LOG_UI);
    return WaitUntil(
        [&] { return ZandorTest::ReadFile(path).find(text) != std::string::npos; },
        timeoutMs);
}

Recorder::Recorder(NObservable& observed, std::function<std::string()> read)
    : mObserved(observed), mRead(std::move(read))
{
    mObserved.AddObserver(this);
}

Recorder::~Recorder()
{
    HmiToParamBroker::WaitUntilIdle(10000);
    mObserved.RemoveObserver(this);
}

void Recorder::UpdateObserver(NObservable*, void*)
{
    // The value is read and the reaction run before the lock is taken, so a reaction that blocks
    // does not block Values(). A reaction that throws leaves its value unrecorded.
    const std::string value = mRead();
    if (mReaction) {
        mReaction(value);
    }
    const std::lock_guard<std::mutex> hold(mLock);
    mValues.push_back(value);
    mChanged.notify_all();
}

std::vector<std::string> Recorder::Values()
{
    const std::lock_guard<std::mutex> hold(mLock);
    return mValues;
}

bool Recorder::WaitForCount(size_t count, int timeoutMs)
{
    std::unique_lock<std::mutex> hold(mLock);
    // The predicate is checked before waiting, so values recorded before this call count too, and
    // more than the count asked for also satisfies it.
    return mChanged.wait_for(hold, ZandorTest::Scaled(std::chrono::milliseconds(timeoutMs)), [&] { return mValues.size() >= count; });
}

HmiRig::HmiRig(bool startThreads)
{
    std::filesystem::create_directories("setup");
    std::filesystem::create_directories("logs");
    mRunner->SetOutput({"/usr/bin/sync"}, "");
    NCommandRunner::Install(mRunner);
    NSetupSystem::GetSetup()->mBaseFolder = "./setup/";
    NTickClock::Install(mClock);
    NUserManagement::Settings users;
    users.mOpsLimit = 1;
    users.mMemLimit = 8192;
    NUserManagement::Configure(users);
    // Has to come before In() and Out() below, as the output broker is built with the settings
    // configured by then.
    ConfigureBrokers();
    if (startThreads) {
        In().Resume();
        Out().Resume();
    }
}

void HmiRig::ConfigureBrokers()
{
    HmiToParamBroker::Settings in;
    in.mStallMs = 200;
    HmiToParamBroker::Configure(in);
    ParamToHmiBroker::Settings out;
    out.mStartDelayMs = 0;
    ParamToHmiBroker::Configure(out);
}

void HmiRig::Quiet()
{
    // The link in its order, the input broker last, which joins its setters; what the
    // floors below hold (the user management) stays for the test's widgets as they go.
    // A page that shows a value on its way out finds no output broker and builds none.
    NProcessState::ResetFloor(NProcessState::HMI);
    // A widget bound afterwards builds an input broker again: one of the rig's, with its
    // short stall, which the rig's end takes down once more.
    ConfigureBrokers();
}

HmiRig::~HmiRig()
{
    Quiet();
}

void HmiRig::RecordSends()
{
    Out().SetSender(
        [this](const std::string& uri, const std::string& value) {
            // Guards the list against the test reading it meanwhile. The sender captures the rig,
            // which is why the destructor quiets the brokers while this list still exists.
            const std::lock_guard<std::mutex> hold(mLock);
            mSends.emplace_back(uri, value);
        },
        [] { return true; });
}

std::vector<Sent> HmiRig::Sends()
{
    const std::lock_guard<std::mutex> hold(mLock);
    return mSends;
}

bool HmiRig::WaitForSend(const Sent& expected, int timeoutMs)
{
    return WaitUntil(
        [&] {
            const auto sends = Sends();
            // Searches all sends since the last ClearSends, so an equal earlier one satisfies the
            // wait at once.
            return std::find(sends.begin(), sends.end(), expected) != sends.end();
        },
        timeoutMs);
}

std::vector<std::string> HmiRig::SentOn(const std::string& uri)
{
    std::vector<std::string> values;
    for (const auto& sent : Sends()) {
        if (sent.first == uri) {
            values.push_back(sent.second);
        }
    }
    return values;
}

void HmiRig::ClearSends()
{
    const std::lock_guard<std::mutex> hold(mLock);
    mSends.clear();
}

void HmiRig::Input(const std::string& uri, const std::string& value)
{
    UxGetSetValue record;
    record.__set_uri(uri);
    record.__set_valueString(value);
    // The record goes in already decoded, so tests of the encoded body call ProcessMessage
    // instead.
    In().ProcessTMessage(&record);
}

void HmiRig::Login(int level)
{
    NUserManagement& users = Users();
    users.mUserSelection.GoToID(level);
    users.mPassword.SetValue(level == NUserManagement::ADMIN ? "905516" : "418273");
    // The command comes last, once the level and its code are in place for it to check.
    users.mCommand.SetValue(NUserManagement::VERIFY);
}

} // namespace HmiTest
