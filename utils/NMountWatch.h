#pragma once

// Whether the mount table may have changed since the last look, so that a watcher of
// removable disks lists them (a program run per listing) only when the kernel says
// the mounts changed instead of on every pass. With real programs the kernel's
// notice on the mount table decides (its poll event, raised once per change); with
// a scripted command runner the listing can change at any time, so every look says
// it may have.
class NMountWatch {
public:
    NMountWatch();
    ~NMountWatch();
    NMountWatch(const NMountWatch&) = delete;
    NMountWatch& operator=(const NMountWatch&) = delete;

    // True on the first look, then after each change of the mount table; always
    // true when the table cannot be watched.
    bool Changed();

private:
    int mFd = -1;
    bool mFirst = true;
};
