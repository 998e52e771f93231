#pragma once

#include "utils/NWException.h"

#include <atomic>
#include <cstdint>
#include <mutex>

// One request to the tracer worker. The sender makes it with std::make_shared and
// keeps its pointer; the worker's queue holds another. The worker and the core
// write the control word and the sub-mode while the command runs.
struct TRACER_COMMAND {
    explicit TRACER_COMMAND(int32_t command = 0, uint16_t controlWord = 0, uint8_t subMode = 0)
        : mCommand(command), mControlWord(controlWord), mSubMode(subMode)
    {
    }
    TRACER_COMMAND(const TRACER_COMMAND&) = delete;
    TRACER_COMMAND& operator=(const TRACER_COMMAND&) = delete;

    // The outcome, complete once the command has left the worker's queue. A sender
    // that did not wait reads it after IsCommandActive turned false.
    bool HasFailed() const { return mFailed.load(); }
    NUtils::NWException GetError() const;
    void SetFailed(const NUtils::NWException& error);

    int32_t mCommand;
    uint16_t mControlWord;
    uint8_t mSubMode;

private:
    mutable std::mutex mErrorLock;
    NUtils::NWException mError;
    std::atomic<bool> mFailed{false};
};
