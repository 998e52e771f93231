/*
 * Supplies the scripted operator, the machine, the part command and the bench that the service
 * state tests share. Bench ties them together: a state run through Execute shows its messages on
 * the bench's message, whose observer, GuidedOperator, records them and writes the answer back
 * into the same object. Steps must therefore be scripted before the question they answer appears.
 * The recorded messages and port changes are guarded by locks and handed out as copies.
 */
#include "tests/cycle/ServiceStatesSupport.h"

#include "cycle/NServiceStateMakers.h"
#include "utils/NWClassID.h"
#include "utils/NWStringID.h"

namespace ServiceTest {

// The operator keeps a reference and registers itself, so the message must outlive it; the
// destructor takes the registration back.
GuidedOperator::GuidedOperator(NCycleMessage& shared) : mShared(shared)
{
    mShared.AddObserver(this);
}

GuidedOperator::~GuidedOperator()
{
    mShared.RemoveObserver(this);
}

void GuidedOperator::UpdateObserver(NObservable* source, void* hint)
{
    (void)source;
    (void)hint;
    // The mutex is recursive because the lock stays held while actions run and answers are
    // written: an action may call Script, and a notification arriving on the same thread may enter
    // here again, without a deadlock.
    const std::lock_guard<std::recursive_mutex> hold(mLock);
    const int type = mShared.type.GetValue();
    const int buttons = mShared.buttons.GetValue();
    // Recorded before anything is answered, so the entry holds the values as shown and not the
    // operator's reply.
    mSeen.push_back(Seen{type, buttons, mShared.text.GetValue(), mShared.doubleValueA.GetValue(),
                         mShared.doubleValueA.IsVisible(), mShared.intValueA.GetValue(),
                         mShared.listValueA.GetItemCount()});
    // A page change is answered at once and uses up no scripted step.
    if (type == NCycleMessage::MSG_TYPE_SHOW_SCREEN) {
        mShared.SetState(NCycleMessage::STATE_ANSWERED);
        return;
    }
    // A notice expects no answer, so the state of the message is left alone and the next step
    // stays queued for the next question.
    if (buttons == NCycleMessage::MSG_BUTTONS_NONE) {
        if (mOnNotice) {
            mOnNotice(mShared.text.GetValue());
        }
        return;
    }
    // With an empty queue the default step applies: RES_OK, no number, no list choice and no
    // action. A scripted step leaves the queue before its action runs, so a nested question would
    // get the following one.
    Step step;
    if (!mSteps.empty()) {
        step = mSteps.front();
        mSteps.pop_front();
    }
    if (step.action) {
        step.action();
    }
    mShared.responseId.SetValue(step.response);
    if (step.number) {
        mShared.doubleValueA.SetValue(*step.number);
    }
    if (step.listId) {
        mShared.listValueA.GoToID(*step.listId);
    }
    // Set last, so that the response, the number and the list choice are in place when the message
    // counts as answered.
    mShared.SetState(NCycleMessage::STATE_ANSWERED);
}

void GuidedOperator::Script(Step step)
{
    const std::lock_guard<std::recursive_mutex> hold(mLock);
    mSteps.push_back(std::move(step));
}

void GuidedOperator::OnNotice(std::function<void(const std::string&)> action)
{
    const std::lock_guard<std::recursive_mutex> hold(mLock);
    mOnNotice = std::move(action);
}

std::vector<GuidedOperator::Seen> GuidedOperator::SeenMessages()
{
    const std::lock_guard<std::recursive_mutex> hold(mLock);
    return mSeen;
}

std::vector<std::string> GuidedOperator::Questions()
{
    std::vector<std::string> texts;
    for (const Seen& seen : SeenMessages()) {
        // Page changes are excluded by type first, because their buttons value alone does not tell
        // them from questions.
        if (seen.type != NCycleMessage::MSG_TYPE_SHOW_SCREEN && seen.buttons != NCycleMessage::MSG_BUTTONS_NONE) {
            texts.push_back(seen.text);
        }
    }
    return texts;
}

std::vector<std::string> GuidedOperator::Notices()
{
    std::vector<std::string> texts;
    for (const Seen& seen : SeenMessages()) {
        if (seen.type != NCycleMessage::MSG_TYPE_SHOW_SCREEN && seen.buttons == NCycleMessage::MSG_BUTTONS_NONE) {
            texts.push_back(seen.text);
        }
    }
    return texts;
}

std::vector<int> GuidedOperator::Screens()
{
    std::vector<int> screens;
    for (const Seen& seen : SeenMessages()) {
        if (seen.type == NCycleMessage::MSG_TYPE_SHOW_SCREEN) {
            screens.push_back(seen.screen);
        }
    }
    return screens;
}

int ServiceMachine::GetDiagnosticTestKind(const NPartCommand* command) const
{
    // Commands are told apart by address, so a test must enter the very object it later runs; for
    // others the answer is -1.
    const auto found = mSpecial.find(command);
    return found == mSpecial.end() ? -1 : found->second;
}

void ServiceMachine::SetSerialPortType(int id)
{
    // One lock covers both writes, which keeps the list in the order the values were stored.
    // Setting the same id twice gives two entries.
    const std::lock_guard<std::mutex> hold(mChangeLock);
    mPortType.store(id);
    mPortTypeChanges.push_back(id);
}

std::vector<int> ServiceMachine::PortTypeChanges()
{
    const std::lock_guard<std::mutex> hold(mChangeLock);
    return mPortTypeChanges;
}

namespace {

const NUtils::NWClassID& CommandTexts()
{
    // Static because the NWStringID built from it receives its address, which has to stay valid
    // after this function returns.
    static const NUtils::NWClassID id("ZDR", "CountingPartCommand");
    return id;
}

} // namespace

CountingPartCommand::CountingPartCommand(const NTracerCycleStatus& status)
    : NPartCommand(NUtils::NWStringID(&CommandTexts(), "STEP"), "TEST"), mStatus(status)
{
    mCheckMainPower = false;
    mExecuteWhenDone = true;
}

void CountingPartCommand::ExecuteCommand()
{
    mRuns.fetch_add(1);
    if (mStatus.mMenuEnabled) {
        mMenuEnabledWhileRunning.store(true);
    } else {
        mMenuEnabledWhileRunning.store(false);
    }
    // CheckIsDone is empty in this class, so the done mark has to be set here.
    SetIsDone(true);
}

Bench::Bench(bool simulation) : worker(simulation)
{
    worker.Start();
    machine.mSimulation = simulation;
    status = std::make_unique<NTracerCycleStatus>(NTraceDefaults{});
    NServiceStateMakers::RegisterIn(status->GetStateCatalog());
    guide = std::make_unique<GuidedOperator>(message);
}

Bench::~Bench()
{
    // The guide's destructor detaches it from message, so it has to go while message still exists.
    guide.reset();
}

void Bench::Execute(NCycleState& state)
{
    state.SetMessage(&message);
    state.ExecuteState();
}

void Bench::Post(int id, int screen)
{
    // The screen is written before the post, so whoever takes the command finds it there. Unlike
    // the ServiceRoad helper, this one does not wait for an earlier command to be taken.
    command.intParameterA.SetValue(screen);
    command.Post(id);
}

void Bench::MakeDue(std::initializer_list<int> keys)
{
    VerificationCheckList& checks = *status->GetVerificationChecks();
    checks.MarkVerification(VerificationCheckList::ALL, true);
    for (const int key : keys) {
        checks.MarkVerification(static_cast<VerificationCheckList::VERIFICATION>(key), false);
    }
}

std::vector<bool> Bench::Done()
{
    std::vector<bool> done;
    // Keys run from 0 to 5; after MakeDue({0, 2}) the result is false, true, false, true, true,
    // true.
    for (int key = 0; key < 6; ++key) {
        done.push_back(IsDone(key));
    }
    return done;
}

} // namespace ServiceTest
