#pragma once

#include <unistd.h>

// A descriptor closed on every way out of the scope that opened it.
class NFileDescriptor {
public:
    explicit NFileDescriptor(int fd) : mFd(fd) {}
    ~NFileDescriptor()
    {
        if (mFd >= 0) {
            ::close(mFd);
        }
    }
    NFileDescriptor(const NFileDescriptor&) = delete;
    NFileDescriptor& operator=(const NFileDescriptor&) = delete;

    int Get() const { return mFd; }
    // Hands the descriptor on (to a stream that closes it) and keeps none.
    int Release()
    {
        const int fd = mFd;
        mFd = -1;
        return fd;
    }
    // close() reports write-back errors some file systems only find at that point, so
    // a writer that must know closes here and looks.
    bool Close()
    {
        const int fd = mFd;
        mFd = -1;
        return ::close(fd) == 0;
    }

private:
    int mFd;
};
