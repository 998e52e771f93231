#pragma once

#include "utils/NIoStream.h"
#include "utils/NObserver.h"

#include <atomic>
#include <cstdint>
#include <memory>

// When the TCP peer of a DCS link last took part in an exchange: it completed a frame,
// or the tracer wrote to it. A link has room for one peer (the TCP server) or a few
// (the discovery links); a peer that has done neither for longer than IDLE_LIMIT_MS
// gives its place to the next one that calls. So a guest that only holds the
// connection, sending nothing or bytes that never make a frame, cannot keep the real
// host or edger out. A peer that nobody else wants the place of keeps its link however
// long it waits, as a host does between jobs; a dead one is ended by TCP keepalive.
class NDcsPeerWatch : public NObserver {
public:
    // One step of an exchange lasts at most the drain of the tracer's frame (10 s), the
    // wait for its acknowledgement (6 s) and the pause allowed inside the answer (5 s):
    // a peer quiet for longer than that, with room to spare, is in no exchange.
    static constexpr int64_t IDLE_LIMIT_MS = 30000;

    // Watches the peer's two streams from now on; the peer counts as active now.
    NDcsPeerWatch(std::shared_ptr<NUtils::NInputStream> input, std::shared_ptr<NUtils::NOutputStream> output);
    ~NDcsPeerWatch() override;
    NDcsPeerWatch(const NDcsPeerWatch&) = delete;
    NDcsPeerWatch& operator=(const NDcsPeerWatch&) = delete;

    // On the writer's thread, which holds the stream's lock.
    void UpdateObserver(NObservable* source, void* hint) override;

    // Milliseconds on the tick clock since the peer last took part.
    int64_t QuietMs() const;
    // Quiet for longer than the limit: its place may go to another peer.
    bool IsIdle() const { return QuietMs() > IDLE_LIMIT_MS; }

private:
    const std::shared_ptr<NUtils::NInputStream> mInput;
    const std::shared_ptr<NUtils::NOutputStream> mOutput;
    std::atomic<int64_t> mLastMs;
};
