#pragma once

#include <semaphore.h>
#include <string>

// A named, process-private counting semaphore. With an initial count of 1 it is a
// lock; with 0 it is a signal that another thread gives. Not re-entrant.
class NSemaphore {
public:
    static constexpr int LOCK = 1;
    static constexpr int SIGNAL = 0;

    // The second integer is kept for callers that pass one; it has no effect.
    explicit NSemaphore(const char* name, int initialCount = LOCK, int reserved = 0);
    NSemaphore(const NSemaphore&) = delete;
    NSemaphore& operator=(const NSemaphore&) = delete;
    virtual ~NSemaphore();

    // 0, or 3 when the wait failed for another reason than an interruption.
    int P() const;
    // 0, also when the count cannot grow any further; 1 on any other failure.
    int V() const;

    const char* GetName() const { return mNameBuffer; }
    const std::string& GetFullName() const { return mName; }

private:
    char mNameBuffer[64];
    mutable sem_t mSemaphore;
    std::string mName;
};
