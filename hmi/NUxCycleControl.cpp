/*
 * Builds the cycle record of the message page and keeps it in step with an NCycleStatus.
 * Construction either binds wrappers to the status or fills in fixed fields, then makes the three
 * commands and, with a status, ends by starting the time thread. From then on CountOnce writes the
 * elapsed and estimated times, whose changes come back through UpdateObserver into UpdateProgress,
 * while changed flags go to UpdateDisable. mLock guards the record on these paths, and mStopLock
 * guards just the stop request.
 */
#include "hmi/NUxCycleControl.h"

#include "cycle/NCycleStatus.h"
#include "hmi/NUxField.h"

#include <cstdio>
#include <exception>

namespace {

// The values index both mDisableUri and the commands list, so they must match the order in which
// the constructor lists the commands. The loop there also relies on START being the lowest and
// STOP the highest.
enum COMMAND_INDEX : size_t { START = 0, PAUSE = 1, STOP = 2 };

} // namespace

NUxCycleControl::NUxCycleControl(std::string prefix, std::string commandUri, NCycleStatus* status,
                                 std::chrono::milliseconds period)
    : mStatus(status), mPrefix(std::move(prefix)), mCommandUri(std::move(commandUri)), mPeriod(period)
{
    mHideRecut.Init(true, "HideRecut");
    mHideError.Init(true, "HideError");
    const std::string widgetPrefix = mPrefix + "_";
    // Held to the end of construction: Bind registers this object as an observer before the
    // commands exist, and a notification from another thread has to wait until they do.
    const std::lock_guard<std::recursive_mutex> hold(mLock);
    if (mStatus != nullptr) {
        Bind(widgetPrefix);
    } else {
        FillUnbound(widgetPrefix);
    }
    // Comes after Bind or FillUnbound, because MakeCommand copies the disable URIs these have put
    // into mDisableUri.
    __set_commands({MakeCommand(CYCLE_START, "start", "start", mStatus != nullptr),
                    MakeCommand(CYCLE_PAUSE, "resume", "pause", mStatus != nullptr),
                    MakeCommand(CYCLE_STOP, "stop", "stop", mStatus != nullptr)});
    if (mStatus != nullptr) {
        for (size_t i = START; i <= STOP; ++i) {
            commands[i].__set_disable(NUxField::Bool(commands[i].disable.value, mDisableUri[i]));
        }
        // The commands start with disable false, so a flag that is false at this moment changes
        // the field to true and is sent. A flag that is true changes nothing.
        UpdateDisable(START, mStatus->CanBeStarted);
        UpdateDisable(PAUSE, mStatus->CanBePaused);
        UpdateDisable(STOP, mStatus->CanBeStopped);
        // Started last, so that the thread finds the record, the wrappers and the commands
        // complete.
        mWorker.Start([this] { TimeThread(); });
    }
}

// mWorker is the last member and is therefore destroyed first, while the locks, wrappers and
// record that its thread uses still exist. Declaring it earlier would break this.
NUxCycleControl::~NUxCycleControl() = default;

void NUxCycleControl::RequestStopForJoin()
{
    {
        // The flag changes under the lock the waiting thread uses. Otherwise it could be set
        // between that thread's check and its sleep, and the wake-up would be lost for a whole
        // period.
        const std::lock_guard<std::mutex> hold(mStopLock);
        mStopRequested = true;
    }
    mStopSignal.notify_all();
}

void NUxCycleControl::StopObserving()
{
    if (mStatus == nullptr) {
        return;
    }
    // Must name the same five parameters as the list in Bind; one left out here would keep a
    // pointer to this display.
    for (NObservable* observed : std::initializer_list<NObservable*>{
             &mStatus->EstimatedCycleTime, &mStatus->ElapsedTime, &mStatus->CanBeStarted, &mStatus->CanBePaused,
             &mStatus->CanBeStopped}) {
        observed->RemoveObserver(this);
    }
}

void NUxCycleControl::Bind(const std::string& widgetPrefix)
{
    // The three flags are sent by this widget itself, negated: see UpdateDisable.
    mDisableUri[START] = NUxField::WidgetId(widgetPrefix + "CYCLE_START", mStatus->CanBeStarted) + NUxField::VALUE;
    mDisableUri[PAUSE] = NUxField::WidgetId(widgetPrefix + "CYCLE_PAUSE", mStatus->CanBePaused) + NUxField::VALUE;
    mDisableUri[STOP] = NUxField::WidgetId(widgetPrefix + "CYCLE_STOP", mStatus->CanBeStopped) + NUxField::VALUE;

    // Everything here is shown only: the operator acts through the three commands.
    const NUxInput shown = NUxInput::OutputOnly();
    mElapsed = NUxInteger(&mStatus->ElapsedTime, widgetPrefix + "CYCLE_ELAPSED_TIME", shown);
    mEstimated = NUxInteger(&mStatus->EstimatedCycleTime, widgetPrefix + "CYCLE_ESTIMATED_TIME", shown);
    mProgressPercent.Init(0.0, 0.0, 100.0, "ProgressPercent");
    // NUxDouble has neither a default constructor nor assignment, so it is built in place behind a
    // pointer, once its parameter is initialised. The integer wrappers can simply be assigned.
    mProgress = std::make_unique<NUxDouble>(&mProgressPercent, widgetPrefix + "CYCLE_PROGRESS", shown);
    mErrorText = NUxString(&mStatus->CycleControlErrorText, widgetPrefix + "CYCLE_ERROR", shown);

    for (NObservable* observed : std::initializer_list<NObservable*>{
             &mStatus->EstimatedCycleTime, &mStatus->ElapsedTime, &mStatus->CanBeStarted, &mStatus->CanBePaused,
             &mStatus->CanBeStopped}) {
        observed->AddObserver(this);
    }

    // The process texts stay unbound: the message page shows its own.
    __set_processName(NUxField::String(""));
    __set_processStatus(NUxField::String(""));
    __set_elapsedTimeSec(mElapsed.currentValue);
    __set_estimatedTotalTimeSec(mEstimated.currentValue);
    __set_progressPercent(mProgress->currentValue);

    UxCycleAlarm warning;
    warning.__set_type(ALARM_TYPE::ALARM_WARNING);
    // The alarm's acknowledged field is tied to the hide flag, which the constructor initialises
    // before calling Bind.
    mRecutAlarm = std::make_unique<NUxBool>(&mHideRecut, widgetPrefix + "CYCLE_RECUT_ALARM", shown);
    warning.__set_acknowledged(mRecutAlarm->currentValue);
    warning.__set_message(NUxField::String("Recut"));
    __set_warningAlarm(warning);

    UxCycleAlarm error;
    error.__set_type(ALARM_TYPE::ALARM_ERROR);
    mErrorAlarm = std::make_unique<NUxBool>(&mHideError, widgetPrefix + "CYCLE_ERROR_ALARM", shown);
    error.__set_acknowledged(mErrorAlarm->currentValue);
    // Copying the bound field and replacing just its value keeps whatever URI the error text has,
    // so the alarm starts with "Error" and can still follow that text. The recut message above has
    // a fixed text and no URI.
    UxString message = mErrorText.currentValue;
    message.__set_value("Error");
    error.__set_message(message);
    __set_errorAlarm(error);
}

void NUxCycleControl::FillUnbound(const std::string& widgetPrefix)
{
    // Without a parameter there is no name to add, so these URIs end after the command, as in
    // "P_CYCLE_START".
    mDisableUri[START] = widgetPrefix + "CYCLE_START";
    mDisableUri[PAUSE] = widgetPrefix + "CYCLE_PAUSE";
    mDisableUri[STOP] = widgetPrefix + "CYCLE_STOP";
    __set_processName(NUxField::String("", widgetPrefix + "CYCLE_NAME"));
    __set_processStatus(NUxField::String("", widgetPrefix + "CYCLE_STATUS"));
    __set_elapsedTimeSec(NUxField::Integer(0, widgetPrefix + "CYCLE_ELAPSED_TIME"));
    __set_estimatedTotalTimeSec(NUxField::Integer(0, widgetPrefix + "CYCLE_ESTIMATED_TIME"));
    __set_progressPercent(NUxField::Double(0.0, widgetPrefix + "CYCLE_PROGRESS"));
    __set_warningAlarm(UxCycleAlarm());
    __set_errorAlarm(UxCycleAlarm());
}

// Builds a button that writes its own text to the shared command URI. The two icon names matter
// for pause: with a status its normal icon is "resume_act.svg", while touched, running and
// disabled use "pause.svg" and "pause_dis.svg". Without a status the normal icon is the plain one
// too.
UxCommand NUxCycleControl::MakeCommand(const char* text, const char* icon, const char* plainIcon,
                                       bool withStatus) const
{
    const std::string base = std::string("file://icons/") + plainIcon;
    UxCommand command;
    command.__set_commandType(UxCommandType::SET_VALUE);
    command.__set_visible(NUxField::Bool(true));
    command.__set_value_URI(mCommandUri);
    command.__set_label(NUxField::String(text));
    command.__set_valueData(NUxField::String(text));
    command.__set_iconNormal(
        NUxField::String(withStatus ? std::string("file://icons/") + icon + "_act.svg" : base + ".svg"));
    command.__set_iconTouched(NUxField::String(base + ".svg"));
    command.__set_iconRunning(NUxField::String(base + ".svg"));
    command.__set_iconDisabled(NUxField::String(base + "_dis.svg"));
    // Wrapping the constant in a std::string compares the characters, not the pointers. A text
    // that is neither start nor pause takes the STOP slot.
    const size_t index = text == std::string(CYCLE_START) ? START : text == std::string(CYCLE_PAUSE) ? PAUSE : STOP;
    command.__set_disable(NUxField::Bool(false, mDisableUri[index]));
    return command;
}

UxCycleControl NUxCycleControl::Record() const
{
    const std::lock_guard<std::recursive_mutex> hold(mLock);
    // Copies just the base record. Its times and progress date from Bind, so with a status they
    // are replaced by what the wrappers hold now.
    UxCycleControl record = *this;
    if (mStatus != nullptr) {
        record.__set_elapsedTimeSec(mElapsed.Record().currentValue);
        record.__set_estimatedTotalTimeSec(mEstimated.Record().currentValue);
        record.__set_progressPercent(mProgress->Record().currentValue);
    }
    return record;
}

void NUxCycleControl::UpdateObserver(NObservable* source, void*)
{
    if (mStatus == nullptr || source == nullptr) {
        return;
    }
    const std::lock_guard<std::recursive_mutex> hold(mLock);
    // The source is recognised by its address within the status. Both times lead to the same step,
    // since the progress depends on their ratio.
    if (source == &mStatus->EstimatedCycleTime || source == &mStatus->ElapsedTime) {
        UpdateProgress();
    } else if (source == &mStatus->CanBeStarted) {
        UpdateDisable(START, mStatus->CanBeStarted);
    } else if (source == &mStatus->CanBePaused) {
        UpdateDisable(PAUSE, mStatus->CanBePaused);
    } else if (source == &mStatus->CanBeStopped) {
        UpdateDisable(STOP, mStatus->CanBeStopped);
    }
}

void NUxCycleControl::UpdateProgress()
{
    const int estimated = mStatus->EstimatedCycleTime.GetValue();
    const int elapsed = mStatus->ElapsedTime.GetValue();
    double progress = 0.0;
    if (estimated != 0 && elapsed != 0) {
        // 30 of 120 seconds gives 25.0. Working in double avoids integer division and an int
        // overflow in the product. 11 of 10 seconds would give 110 and is cut to 100, and a zero
        // on either side leaves 0.
        progress = static_cast<double>(elapsed) * 100.0 / static_cast<double>(estimated);
        progress = progress > 100.0 ? 100.0 : progress < 0.0 ? 0.0 : progress;
    }
    mProgressPercent.SetValue(progress);
}

void NUxCycleControl::UpdateDisable(size_t command, const NBoolParam& allowed)
{
    // Sends only on a change: a command already disabled stays silent when its flag is reported
    // false again.
    NUxField::CreateUpdateIfNeeded(&commands[command].disable, !allowed.mValue);
}

void NUxCycleControl::SetShown(const Shown& shown)
{
    const std::lock_guard<std::recursive_mutex> hold(mLock);
    // Plain assignment bypasses CreateUpdateIfNeeded, so nothing goes out. Name and state are set
    // even without a status, as they need no wrapper.
    processName.value = shown.mName;
    processStatus.value = shown.mState;
    if (mStatus == nullptr) {
        return;
    }
    // The wrappers take these under their own locks: the cycle's thread updates them
    // as it writes the status's times.
    mElapsed.SetShownValue(shown.mElapsed);
    mEstimated.SetShownValue(shown.mEstimated);
    mProgress->SetShownValue(shown.mProgress);
    // Negated like the flags in UpdateDisable. After mStart = true the field holds false, so a
    // later CanBeStarted of true sends nothing and one of false sends "true".
    commands[START].disable.value = !shown.mStart;
    commands[PAUSE].disable.value = !shown.mPause;
    commands[STOP].disable.value = !shown.mStop;
}

void NUxCycleControl::CountOnce()
{
    if (mStatus == nullptr) {
        return;
    }
    // Recursive because the SetValue calls below can lead back into UpdateObserver on this same
    // thread, which takes the lock again.
    const std::lock_guard<std::recursive_mutex> hold(mLock);
    NIntParam& estimated = mStatus->EstimatedCycleTime;
    NIntParam& elapsed = mStatus->ElapsedTime;
    // An estimate of zero means that no cycle is being timed, so the elapsed time is put back to
    // zero and nothing is counted.
    if (estimated.GetValue() == 0) {
        elapsed.SetValue(0);
        return;
    }
    if (mStatus->CycleState.GetValue() != PAUSE_PHASE) {
        elapsed.SetValue(elapsed.GetValue() + 1);
    }
    // Running past the estimate ends the count in two steps: with 10 estimated, elapsed goes from
    // 10 to 11 and the estimate becomes 0; the next call then resets elapsed.
    if (estimated.GetValue() < elapsed.GetValue()) {
        estimated.SetValue(0);
    }
}

void NUxCycleControl::TimeThread()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> wait(mStopLock);
            // Returns true only for a stop request and false once the period has passed, so the
            // first count comes one period after the start. The inner block releases mStopLock
            // before counting, so a stop request need not wait for CountOnce.
            if (mStopSignal.wait_for(wait, mPeriod, [this] { return mStopRequested; })) {
                return;
            }
        }
        try {
            CountOnce();
        } catch (const std::exception& caught) {
            std::printf("NUxCycleControl::TimeThread: %s\n", caught.what());
        }
    }
}
