#include "tracer/TRACER_COMMAND.h"

NUtils::NWException TRACER_COMMAND::GetError() const
{
    const std::lock_guard<std::mutex> hold(mErrorLock);
    return mError;
}

void TRACER_COMMAND::SetFailed(const NUtils::NWException& error)
{
    {
        const std::lock_guard<std::mutex> hold(mErrorLock);
        // The first failure is the cause; what follows from it adds nothing.
        if (mFailed.load()) {
            return;
        }
        mError = error;
    }
    mFailed.store(true);
}
