#pragma once

#include "dcs/NDcsConnection.h"

#include <cstdint>
#include <string>

class NDcsRecord;

// The session in which the tracer is a device and a laboratory host its partner: the
// initialisation exchange, in which the host names the request number for uploads
// and the trace format it wants, and the upload of finished jobs. It has no thread:
// the cycle runs it.
class NDcsConnectionToHost : public NDcsConnection {
public:
    // Polls of the TCP client before an automatic initialisation gives up, 100 ms apart.
    static constexpr int CLIENT_WAIT_POLLS = 50;
    static constexpr int CLIENT_WAIT_POLL_MS = 100;

    NDcsConnectionToHost(const NDcsEnvironment& environment, NDcsOptions* options, std::string name = "DcsToHost");
    ~NDcsConnectionToHost() override;

    // A peer can be reached: a connected client or server peer over TCP, or a serial line.
    bool IsReady() const;
    // The initialisation exchange when the initialisation type and the transport call
    // for it; the session is initialised afterwards. Throws on failure, leaving it not
    // initialised.
    void InitializeIfNeeded();
    // Uploads one job: the request, then the job packet, which gets the answer and
    // identity records in front and STATUS 0, and is kept in "temp/LastSentJob.job".
    // A host that answers the request or the job with a STATUS other than 0 fails it
    // with ERR_STATUS; after a refused request the job is not sent. On a link that
    // listens, the job goes only to a peer that has answered the tracer: with the
    // automatic initialisation, a peer that has not is asked REQ=INI first.
    void SendJobPacket(std::string job, NDcsPacket* packet);

    int32_t GetTraceFormat() const { return mTraceFormat; }
    bool IsInitialized() const { return mInitialized; }

    static constexpr const char* LAST_SENT_JOB = "temp/LastSentJob.job";

private:
    void RunInitExchange();
    // The link listens, and no peer connected has answered the tracer.
    bool HasOnlyStrangers() const;
    // The record's first value as an integer, with the record's own index error when
    // it has none.
    static int FirstInt(const NDcsRecord& record);
    void RequireZeroStatus(const NDcsPacket& answer) const;
    // ERR_STATUS with the text of the answer's STATUS record when its first value is
    // not 0; an answer without one passes.
    void ThrowIfRefused(const NDcsPacket& answer) const;

    int32_t mTraceFormat = -1;
    bool mInitialized = false;
};
