/*
 * Wraps an unnamed POSIX semaphore; the name is only kept for the getters.
 */
#include "utils/NSemaphore.h"

#include <cerrno>
#include <cstring>

NSemaphore::NSemaphore(const char* name, int initialCount, int /*reserved*/)
    : mName(name != nullptr ? name : "")
{
    // A longer name is cut to 63 characters here, and strncpy then writes no terminator, so the
    // next line does.
    std::strncpy(mNameBuffer, mName.c_str(), sizeof mNameBuffer - 1);
    mNameBuffer[sizeof mNameBuffer - 1] = '\0';
    // A negative count starts at 0.
    sem_init(&mSemaphore, 0, initialCount < 0 ? 0u : static_cast<unsigned>(initialCount));
}

NSemaphore::~NSemaphore()
{
    sem_destroy(&mSemaphore);
}

int NSemaphore::P() const
{
    while (sem_wait(&mSemaphore) != 0) {
        if (errno != EINTR) {
            return 3;
        }
    }
    return 0;
}

int NSemaphore::V() const
{
    if (sem_post(&mSemaphore) == 0) {
        return 0;
    }
    return errno == EOVERFLOW ? 0 : 1;
}
