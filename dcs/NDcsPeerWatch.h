#pragma once

#include "utils/NIoStream.h"
#include "utils/NObserver.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// When the TCP peer of a DCS link last sent a frame whose CRC checked and that the
// link took. A link has room for one peer (the TCP server) or a few (the discovery
// links); a peer that has sent none for longer than IDLE_LIMIT_MS may give its place
// to another one. Bytes that only look like a frame (FS, a byte, GS), a frame without
// or with a wrong CRC, and frames that nobody asked for (a listening tracer takes
// frames only in an exchange it started) are no sign of a host or device at work, so
// a guest cannot keep its place with them. A peer that nobody else wants the place of
// keeps its link however long it waits, as a host does between jobs; a dead one is
// ended by TCP keepalive.
class NDcsPeerWatch {
public:
    // One step of an exchange lasts at most the drain of the tracer's frame (10 s), the
    // wait for its acknowledgement (6 s) and the pause allowed inside the answer (5 s):
    // a peer quiet for longer than that, with room to spare, is in no exchange.
    static constexpr int64_t IDLE_LIMIT_MS = 30000;

    // The peer counts as active now.
    NDcsPeerWatch();
    NDcsPeerWatch(const NDcsPeerWatch&) = delete;
    NDcsPeerWatch& operator=(const NDcsPeerWatch&) = delete;

    // The link took a frame of the peer whose CRC checked; any thread.
    void NoteCheckedFrame();

    // Milliseconds on the tick clock since the peer's last checked frame.
    int64_t QuietMs() const;
    // No checked frame for longer than the limit: its place may go to another peer.
    bool IsIdle() const { return QuietMs() > IDLE_LIMIT_MS; }

private:
    std::atomic<int64_t> mLastMs;
};

// The input of a client that calls while another peer is served: nobody takes its
// frames, so it keeps at most one frame's worth of bytes. Where the peer opens the
// exchanges, a client shows that it is a host or device by one frame whose CRC
// checks; its bytes stay, so that the session finds that frame if the client is
// served. Where the tracer opens them, nothing a client sends before it is asked is
// an answer, and every byte of it goes.
class NDcsNewcomerWatch : public NObserver {
public:
    enum class Waits {
        FOR_A_CHECKED_FRAME,
        TO_BE_ASKED,
    };

    // Watches the stream from now on; shown() is called, on the transport's thread and
    // inside the stream's lock, once the first checked frame has come to a watch that
    // waits for one.
    NDcsNewcomerWatch(std::shared_ptr<NUtils::NInputStream> input, Waits waits, std::function<void()> shown);
    ~NDcsNewcomerWatch() override;
    NDcsNewcomerWatch(const NDcsNewcomerWatch&) = delete;
    NDcsNewcomerWatch& operator=(const NDcsNewcomerWatch&) = delete;

    // On the writer's thread, which holds the stream's lock.
    void UpdateObserver(NObservable* source, void* hint) override;

    bool HasShownCheckedFrame() const { return mShown.load(); }

private:
    // The frame that ends at the last byte of the bytes, checked.
    static bool EndsInCheckedFrame(const std::deque<uint8_t>& bytes);

    const std::shared_ptr<NUtils::NInputStream> mInput;
    const Waits mWaits;
    const std::function<void()> mOnShown;
    std::atomic<bool> mShown{false};
};
