/*
 * Opens an event device read-only and grabs it, so that other readers get none of its events until
 * Close releases it.
 */
#include "tracer/NEvdevInputEventSource.h"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

NEvdevInputEventSource::~NEvdevInputEventSource()
{
    Close();
}

NInputEventSource::OpenResult NEvdevInputEventSource::Open(const std::string& path)
{
    // Any earlier device is released first, so a failed Open leaves the source closed.
    Close();
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return OpenResult::OPEN_FAILED;
    }
    if (::ioctl(descriptor, EVIOCGRAB, 1) != 0) {
        ::close(descriptor);
        return OpenResult::GRAB_FAILED;
    }
    mDescriptor = descriptor;
    return OpenResult::OPENED;
}

void NEvdevInputEventSource::Close()
{
    if (mDescriptor < 0) {
        return;
    }
    ::ioctl(mDescriptor, EVIOCGRAB, 0);
    ::close(mDescriptor);
    mDescriptor = -1;
    // Leftover bytes must not be joined to the next device's first record.
    ForgetPartialRecord();
}
