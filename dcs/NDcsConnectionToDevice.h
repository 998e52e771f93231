#pragma once

#include "dcs/NDcsConnection.h"
#include "utils/NObservable.h"
#include "utils/NTcpCall.h"
#include "utils/NThreadNew.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>

class NDcsPacket;

// The session in which the tracer is the host and a device such as an edger its
// partner. Its thread waits for the device's packets and answers the initialisation
// request, requests for stored jobs and uploads of traced jobs, which it stores in
// the environment's job folder.
class NDcsConnectionToDevice final : public NDcsConnection, public NObservable, public NThreadNew {
public:
    static constexpr int PASS_PAUSE_MS = 100;

    NDcsConnectionToDevice(const NDcsEnvironment& environment, NDcsOptions* options);
    ~NDcsConnectionToDevice() override;

    // The session's name ("DcsToDevice"), not the thread's.
    using NDcsConnection::GetName;

    void Execute() override;
    // Answers one job request; throws when the packet is not one.
    void HandleJobRequestIfNeeded(NDcsPacket* request);

    // The device announced itself and answered the call to the address and port of the
    // environment: a TCP transport on that call takes the place of the present one.
    // Throws when the call did not connect.
    void AttachTcpTransport(const NDcsEnvironment& environment, const std::string& device,
                            NUtils::NTcpCall connected);

    uint64_t GetConnectTime() const { return mConnectTime.load(); }
    int32_t GetRequestId() const { return mRequestId.load(); }
    std::string GetRequestName() const;
    bool IsAnsweringWithName() const { return mAnswerWithName.load(); }
    // Packets handled since the session started, whatever their answer; for tests.
    uint64_t CountHandledPackets() const { return mHandled.load(); }

private:
    bool HandleInitRequest(NDcsPacket* request);
    bool HandleUpload(NDcsPacket* request);
    // The job's file in the environment's job folder; the job number follows the one
    // rule of job file names (NDcsJobFile), which throws for a number that breaks it.
    std::string JobPath(const std::string& name, bool protectedJob) const;
    void SetRequestName(const std::string& name);
    std::string ServedAnswerLine() const;
    // A link-layer wait in progress ends at its next poll.
    void WakeForStop() override { mStopRequest.store(true); }

    std::atomic<uint64_t> mConnectTime{0};
    std::unique_ptr<NDcsPacket> mDevicePacket;
    std::atomic<int32_t> mRequestId{0};
    std::atomic<bool> mAnswerWithName{false};
    mutable std::mutex mNameLock;
    std::string mRequestName;
    std::minstd_rand mRandom;
    std::atomic<uint64_t> mHandled{0};
    // Detached once the thread has ended, not only in the base: a transport thread
    // still notifying must not reach this object once its destruction has begun.
    NWorker mWorker{*this, [this] { ClearIOPointers(); }};
};
