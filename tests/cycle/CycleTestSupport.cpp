/*
 * Surrounds a tracer cycle with a scripted operator, a scripted machine and a recorder, so that a
 * test can drive it and read afterwards what happened. CycleRig ties them together: Build hands
 * the prepared status to the cycle, then attaches the recorder to its state id and the operator to
 * its message. While the cycle runs, the operator notes each message it is notified of and answers
 * from a queue, and the recorder collects the ids. Test and cycle may run on different threads, so
 * the records sit behind mutexes and are handed out as copies. Build has to come before Start.
 */
#include "tests/cycle/CycleTestSupport.h"
#include "tests/support/FileText.h"
#include "tests/support/WaitUntil.h"

#include "utils/NWClassID.h"
#include "utils/NWStringID.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace CycleTest {

// One flag for all scripted states in the process. HandleExit only sets it, so a test that relies
// on it has to clear it first.
std::atomic<bool> ScriptedState::mExitHandled{false};

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    return ZandorTest::WaitUntil(condition, std::chrono::milliseconds(timeoutMs));
}

std::string LogText(const std::string& file)
{
    return ZandorTest::ReadFile(file);
}

ScriptedOperator::ScriptedOperator(NCycleMessage& shared) : mShared(shared)
{
    mShared.AddObserver(this);
}

ScriptedOperator::~ScriptedOperator()
{
    if (mAttached) {
        mShared.RemoveObserver(this);
    }
}

// Does not unregister: it only keeps the destructor from touching the message. It is needed when
// the message is destroyed before the operator, as in ~CycleRig.
void ScriptedOperator::Detach()
{
    const std::lock_guard<std::mutex> hold(mLock);
    mAttached = false;
}

// Holds mLock while it writes the answer. The mutex is not recursive, so a setter used here must
// not notify this observer again on the same thread.
void ScriptedOperator::UpdateObserver(NObservable* source, void* hint)
{
    (void)source;
    (void)hint;
    const std::lock_guard<std::mutex> hold(mLock);
    const int type = mShared.type.GetValue();
    const int buttons = mShared.buttons.GetValue();
    // Recorded before any answer is written, so the preset is the text the message came with and
    // not the reply.
    mSeen.push_back(Seen{type, buttons, mShared.text.GetValue(), mShared.stringValueA.GetValue(),
                         mShared.intValueA.GetValue()});
    if (type == NCycleMessage::MSG_TYPE_SHOW_SCREEN) {
        mShared.SetState(NCycleMessage::STATE_ANSWERED);
        return;
    }
    // A notice without buttons is only recorded and uses up no scripted answer.
    if (buttons == NCycleMessage::MSG_BUTTONS_NONE) {
        return;
    }
    Answer answer;
    if (!mAnswers.empty()) {
        answer = mAnswers.front();
        mAnswers.pop_front();
    }
    // A held answer is already off the queue and its response and text are dropped; Release
    // supplies both.
    if (answer.hold) {
        mHolding = true;
        return;
    }
    mShared.responseId.SetValue(answer.response);
    // Without a text the preset stays as the reply, as if the operator had accepted it. A response
    // of -1 writes the text even when empty, which clears the preset.
    if (!answer.text.empty() || answer.response == -1) {
        mShared.stringValueA.SetValue(answer.text);
    }
    // Comes last, so that response and text are in place once the message counts as answered.
    mShared.SetState(NCycleMessage::STATE_ANSWERED);
}

void ScriptedOperator::Script(Answer answer)
{
    const std::lock_guard<std::mutex> hold(mLock);
    mAnswers.push_back(std::move(answer));
}

// Does not check that a question is held, so wait for IsHolding first. An empty text keeps the
// preset, whatever the response.
void ScriptedOperator::Release(int response, const std::string& text)
{
    const std::lock_guard<std::mutex> hold(mLock);
    mHolding = false;
    mShared.responseId.SetValue(response);
    if (!text.empty()) {
        mShared.stringValueA.SetValue(text);
    }
    mShared.SetState(NCycleMessage::STATE_ANSWERED);
}

bool ScriptedOperator::IsHolding()
{
    const std::lock_guard<std::mutex> hold(mLock);
    return mHolding;
}

std::vector<ScriptedOperator::Seen> ScriptedOperator::SeenMessages()
{
    const std::lock_guard<std::mutex> hold(mLock);
    return mSeen;
}

// Filters a copy taken by SeenMessages. Taking mLock here as well would deadlock.
std::vector<std::string> ScriptedOperator::Questions()
{
    std::vector<std::string> texts;
    for (const Seen& seen : SeenMessages()) {
        if (seen.buttons != NCycleMessage::MSG_BUTTONS_NONE || seen.type == NCycleMessage::MSG_TYPE_ERROR) {
            texts.push_back(seen.text);
        }
    }
    return texts;
}

std::vector<int> ScriptedOperator::Screens()
{
    std::vector<int> screens;
    for (const Seen& seen : SeenMessages()) {
        if (seen.type == NCycleMessage::MSG_TYPE_SHOW_SCREEN) {
            screens.push_back(seen.screen);
        }
    }
    return screens;
}

namespace {

const NUtils::NWClassID& PartTexts()
{
    static const NUtils::NWClassID id("ZDR", "TestPart");
    return id;
}

} // namespace

TestPart::TestPart() : NPart("TEST", NUtils::NWStringID(&PartTexts(), "TITLE"), "1") {}

bool TestPart::ResetInitFlagsIfNeeded(bool force)
{
    (void)force;
    mResetHookCalls.fetch_add(1);
    return false;
}

// Counts failed calls too. With mStopFailures at 2, the first two calls throw and leave the stop
// state alone, and the third sets it.
void TestMachine::StopFromThread()
{
    mStopCalls.fetch_add(1);
    if (mStopFailures.load() > 0) {
        mStopFailures.fetch_sub(1);
        throw NUtils::NWException(std::string("Timeout executing task"));
    }
    mStopState.store(mStopStateAfterStop.load());
}

// The parts' errors go first, so whoever sees STOP_NONE finds them already cleared.
void TestMachine::ClearStopRequest()
{
    mClearCalls.fetch_add(1);
    for (NPart* part : mParts) {
        part->ClearError();
    }
    mStopState.store(STOP_NONE);
}

std::string TestMachine::GetSerialNumber() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    return mSerial;
}

void TestMachine::SetSerialNumber(const std::string& serialNumber)
{
    const std::lock_guard<std::mutex> hold(mLock);
    mSerial = serialNumber;
}

void TestMachine::FetchMaterialCounter(const std::string& material)
{
    const std::lock_guard<std::mutex> hold(mLock);
    // Adding 0 creates a missing entry and leaves an existing count alone, so HasCounter is true
    // while Counter still gives 0.
    mCounters["material:" + material] += 0;
}

void TestMachine::SetTechAccessCode(const std::string& code)
{
    const std::lock_guard<std::mutex> hold(mLock);
    mTechCode = code;
}

std::string TestMachine::TechCode()
{
    const std::lock_guard<std::mutex> hold(mLock);
    return mTechCode;
}

// Shares its map with the generic counters, so equal names add to one count.
void TestMachine::IncrementMachineCounter(const std::string& name)
{
    const std::lock_guard<std::mutex> hold(mLock);
    ++mCounters[name];
}

void TestMachine::IncrementGenericCounter(const std::string& name)
{
    const std::lock_guard<std::mutex> hold(mLock);
    ++mCounters[name];
}

bool TestMachine::HasCounter(const std::string& name)
{
    const std::lock_guard<std::mutex> hold(mLock);
    return mCounters.count(name) != 0;
}

int TestMachine::Counter(const std::string& name)
{
    const std::lock_guard<std::mutex> hold(mLock);
    // Looks up without operator[], which would create the entry and make HasCounter true.
    const auto found = mCounters.find(name);
    return found == mCounters.end() ? 0 : found->second;
}

void TestMachine::WriteBackup(const std::string& folder, const std::string& root, const std::function<bool()>& stop)
{
    (void)folder;
    (void)root;
    mBackups.fetch_add(1);
    // Runs without mLock, so the hook may itself call the counter methods.
    if (mDuringBackup) {
        mDuringBackup(stop);
    }
}

void StateRecorder::UpdateObserver(NObservable* source, void* hint)
{
    (void)hint;
    const std::string id = static_cast<NStringParam*>(source)->GetValue();
    const std::lock_guard<std::mutex> hold(mLock);
    // The id turns empty when the cycle ends; skipping it keeps the last state that ran at the end
    // of the list.
    if (!id.empty()) {
        mIds.push_back(id);
    }
}

std::vector<std::string> StateRecorder::Ids()
{
    const std::lock_guard<std::mutex> hold(mLock);
    return mIds;
}

CycleRig::CycleRig() : mRecorder(std::make_unique<StateRecorder>())
{
    mTray.ClearData(true);
    mPendingStatus = std::make_unique<NTracerCycleStatus>(NTraceDefaults{});
    mStatus = mPendingStatus.get();
    mStatus->mCurrentJob = &mTray;
}

CycleRig::~CycleRig()
{
    if (mOperator) {
        mOperator->Detach();
    }
    // The cycle goes while the operator and recorder it notifies still exist.
    mCycle.reset();
    mOperator.reset();
}

// Can be called once only, as it moves the pending status into the cycle. mStatus stays usable for
// as long as the cycle lives.
void CycleRig::Build(std::unique_ptr<NCycleState> first, NCycleMachine* machine)
{
    mCycle = std::make_unique<NTracerCycle>(std::move(mPendingStatus), std::move(first),
                                            machine != nullptr ? machine : &mMachine);
    // From here on each pass of the cycle sets the id once.
    mStatus->CycleState.AddObserver(mRecorder.get());
    mOperator = std::make_unique<ScriptedOperator>(mCycle->GetMessage());
}

std::vector<std::string> CycleRig::History()
{
    return mRecorder->Ids();
}

bool CycleRig::WaitForHistory(size_t count, int timeoutMs)
{
    return WaitUntil([&] { return History().size() >= count; }, timeoutMs);
}

// Looks only at the latest id, so a state passed between two polls can be missed; WaitForHistory
// suits short-lived states better.
bool CycleRig::WaitForState(const std::string& id, int timeoutMs)
{
    return WaitUntil([&] { return !History().empty() && History().back() == id; }, timeoutMs);
}

} // namespace CycleTest
