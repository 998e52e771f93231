#include "cycle/NCycleState.h"

#include "cycle/NCycleExitException.h"
#include "cycle/NCycleMessage.h"
#include "cycle/NCycleStatus.h"
#include "tracer/NCycleStopException.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <typeinfo>

void NCycleState::SendCycleMessage(NCycleMessage& message)
{
    if (mMessage == nullptr) {
        // A state run outside the cycle without a message to post into.
        throw NCycleExitException::NoMessageObserver();
    }
    DisableMenu();
    if (message.buttons.GetValue() == NCycleMessage::MSG_BUTTONS_NONE) {
        mStatus->StateInfo.SetValue(message.text.GetValue());
    }
    NCycleMessage& shared = *mMessage;
    shared.SetState(NCycleMessage::STATE_NEW);
    message.CopyTo(&shared, true);
    shared.SetState(NCycleMessage::STATE_POSTED);
    shared.mChanged = true;
    shared.NotifyObservers(nullptr);

    for (;;) {
        if (shared.CountObservers() == 0) {
            std::printf("No Message Observers!!!\n");
            throw NCycleExitException::NoMessageObserver();
        }
        if (shared.GetState() == NCycleMessage::STATE_ANSWERED || shared.ExpectsNoAnswer()) {
            break;
        }
        // A question the stop or the exit cuts short has no answer, and the state
        // that asked must not go on with what the question only offered (a preset
        // job number, a Yes taken for anything but No): it ends with the exception,
        // as from any other wait of the state.
        try {
            Wait(std::chrono::milliseconds(100));
        } catch (const NCycleStopException& stop) {
            message.Abort(shared);
            throw NCycleStopException(stop);
        } catch (const NCycleExitException&) {
            message.Abort(shared);
            throw;
        }
    }
    message.CopyResponseFrom(&shared);
    EnableMenu();
}

void NCycleState::EndIfExitRequested() const
{
    if (mStatus->IsExitRequested()) {
        throw NCycleExitException();
    }
}

bool NCycleState::IsInterrupted() const
{
    return mStatus->IsStopRequested() || mStatus->IsExitRequested();
}

void NCycleState::Wait(std::chrono::milliseconds duration)
{
    const int steps = static_cast<int>((duration.count() + 24) / 25);
    for (int i = 0; i < steps; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        EndIfExitRequested();
        if (mStatus->IsStopRequested()) {
            throw NCycleStopException();
        }
    }
}

std::string NCycleState::GetStateID() const
{
    const char* mangled = typeid(*this).name();
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                           &std::free);
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    const size_t colons = name.rfind("::");
    return colons == std::string::npos ? name : name.substr(colons + 2);
}
