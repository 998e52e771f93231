#include "utils/NMountWatch.h"

#include "utils/NCommandRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

NMountWatch::NMountWatch() : mFd(::open("/proc/self/mounts", O_RDONLY | O_CLOEXEC))
{
}

NMountWatch::~NMountWatch()
{
    if (mFd >= 0) {
        ::close(mFd);
    }
}

bool NMountWatch::Changed()
{
    // Looked at on every call, so that a change while scripted is not reported again later.
    bool changed = mFd < 0;
    if (mFd >= 0) {
        pollfd watched{mFd, POLLPRI, 0};
        // The kernel raises the event once per change of the table and clears it on this poll.
        changed = ::poll(&watched, 1, 0) != 0 && (watched.revents & (POLLPRI | POLLERR | POLLNVAL)) != 0;
        if (changed && (watched.revents & POLLNVAL) != 0) {
            ::close(mFd);
            mFd = -1;
        }
    }
    const bool first = mFirst;
    mFirst = false;
    return first || changed || !NCommandRunner::Get()->RunsRealPrograms();
}
