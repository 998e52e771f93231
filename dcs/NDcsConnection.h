#pragma once

#include "dcs/NDcsEnvironment.h"
#include "dcs/NDcsIo.h"
#include "dcs/NDcsSerial.h"
#include "dcs/NDcsTcp.h"
#include "dcs/NDcsUdp.h"
#include "utils/NLogSource.h"
#include "utils/NObserver.h"
#include "utils/NSemaphore.h"
#include "utils/NWLanguage.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class NDcsOptions;
class NDcsPacket;

// The partner of a connection: a laboratory host (the tracer is the device), a device
// such as an edger (the tracer is the host), or the local job files.
enum DcsConnType {
    DCS_CONNECTION_TO_HOST = 0,
    DCS_CONNECTION_TO_DEVICE = 1,
    DCS_CONNECTION_TO_LOCAL_FILE = 2,
};

// Base of every DCS session: its transports, its copy of the environment and the
// link layer, in which a sent frame waits for the peer's one-byte ACK or NAK and a
// received frame is checked and answered with one.
//
// Every wait of the link layer ends: on the answer, at its time-out, or within a
// poll of the stop request. A peer that piles up more than a frame may hold has its
// bytes dropped and the frame refused with NAK.
class NDcsConnection : public NUtils::NWLanguage, public NObserver {
public:
    static constexpr uint8_t ACK = 0x06;
    static constexpr uint8_t NAK = 0x15;
    static constexpr uint8_t GS = 0x1D;
    static constexpr uint8_t ESC = 0x1B;
    static constexpr int POLL_MS = 10;
    static constexpr int ACK_POLL_MS = 1;
    // Longest wait for the transport to take a frame or an answer byte.
    static constexpr int DRAIN_TIMEOUT_MS = 10000;

    NDcsConnection(const NDcsEnvironment& environment, NDcsOptions* options, DcsConnType kind, std::string name);
    ~NDcsConnection() override;
    NDcsConnection(const NDcsConnection&) = delete;
    NDcsConnection& operator=(const NDcsConnection&) = delete;

    // Posts "PacketSema" for every frame end of the observed input stream (and every
    // change of an observed parameter), and keeps that stream within the bound of one
    // frame, which it checks at every write.
    void UpdateObserver(NObservable* source, void* hint) override;

    // Detaches from the transports' input streams and deletes every transport.
    void ClearIOPointers();
    // The transports of the device role; the discovery request for Auto-Connect.
    // Throws "ERR_NO_CONNECTION_SETUP" when none results.
    void InitIOForConnectionToHost();
    // The transports of the host role; the caller attaches the input stream.
    void InitIOForConnectionToDevice();
    // ClearIOPointers, the set-up of the environment's role, and the input stream of
    // the active transport attached.
    void SetUpTransports();
    // Subscribes the session to the active transport's input stream (GS as frame end,
    // not after ESC); nothing without a transport.
    void AttachActiveInputStream();

    // The first present of file, serial, TCP, UDP; with none, null or, when required,
    // the non-translated "ERR_NO_CONNECTION_SETUP".
    std::shared_ptr<NDcsIo> GetActiveConnection(bool required) const;

    // Sends the packet and returns once the peer answered ACK. The peer must have
    // answered the tracer before (ERR_NO_ANSWERING_HOST otherwise), or be the only one
    // the transport serves.
    void SendPacketAndGetAck(NDcsPacket* packet);
    // Sends the frame that opens an exchange and returns once a peer answered ACK: the
    // peer that answered before, or else the newest one, and while one of several
    // peers does not answer within the waits, the next one the transport gives. The
    // peer that answers is the partner of the exchange.
    void OfferPacketAndGetAck(NDcsPacket* packet);
    // Waits for a frame, decodes it into the packet, answers ACK when it is valid and
    // returns once the ACK has left; NAK and ERR_CRC_MISSMATCH when it is not.
    void GetPacketAndSendAck(NDcsPacket* packet);

    // One TRCFMT record per offered trace format, then DRLFMT=C, DRLFMT=E, DRLFMT=B.
    void AddInterfaceRecords(NDcsPacket* packet) const;
    // DEF=FIRSTREQ, the definition labels in D= records of about 70 characters,
    // ENDDEF=FIRSTREQ.
    void AddDefinitionRecords(NDcsPacket* packet) const;

    // Puts the transport in the place of the present one of its kind, attached as the
    // set-up attaches; the one it replaces goes once nobody uses it any more.
    void ReplaceTcpTransport(std::shared_ptr<NDcsTcp> transport);
    void SetFileTransport(std::shared_ptr<NDcsIo> transport);

    std::shared_ptr<NDcsSerial> GetSerialTransport() const;
    std::shared_ptr<NDcsTcp> GetTcpTransport() const;
    std::shared_ptr<NDcsUdp> GetUdpTransport() const;
    std::shared_ptr<NDcsIo> GetFileTransport() const;

    const NDcsEnvironment& GetEnvironment() const { return mEnvironment; }
    NDcsOptions* GetOptions() const { return mOptions; }
    DcsConnType GetKind() const { return mKind; }
    const std::string& GetName() const { return mName; }
    const NSemaphore& GetPacketSemaphore() const { return mPacketSema; }
    // How often "PacketSema" was posted for a frame end.
    uint64_t CountFrameEnds() const { return mFrameEnds.load(); }

    // Set by the owner to end every wait of the link layer with ERR_SHUTDOWN_REQ.
    std::atomic<bool> mStopRequest{false};
    // Tick in milliseconds that creators may stamp.
    std::atomic<int64_t> mStartTime{0};
    // The request number of the exchanges; the sessions set it.
    std::atomic<uint32_t> mRequestNumber{0};

protected:
    // An exchange of several frames with one peer: while it lasts, the link layer
    // keeps to the streams of the peer it first talked to, so that a peer that
    // connects meanwhile can neither see nor answer what belongs to the other.
    class NExchange {
    public:
        explicit NExchange(NDcsConnection& connection);
        ~NExchange();
        NExchange(const NExchange&) = delete;
        NExchange& operator=(const NExchange&) = delete;

    private:
        NDcsConnection& mConnection;
    };

    NUtils::NWException Error(const char* key) const;
    void Log(int level, const char* format, ...) const __attribute__((format(printf, 3, 4)));

    NDcsEnvironment mEnvironment;
    NLogSource mLogSource;

private:
    // The set-up's console lines; false without options.
    bool StartSetUp(const char* operation) const;
    // The file transport of the local-file connection or the serial transport of a
    // serial port; false when neither is due.
    bool MakeFileOrSerialTransport(const NLogSource& source);
    std::shared_ptr<NDcsUdp> MakeUdpTransport();
    // The device role's discovery request through the UDP transport's broadcast client.
    void Announce(NDcsUdp& udp) const;
    NDcsIo::StreamPair StreamsFor(const NDcsIo& transport);
    void Pin(const NDcsIo::StreamPair& streams);
    void WriteFrame(const NDcsPacket& packet, const NDcsIo& transport, const NDcsIo::StreamPair& streams);
    // Until a byte has come, at most the ACK wait; ends at once when the peer leaves.
    void WaitForAnswer(const NDcsIo& transport, const std::shared_ptr<NUtils::NInputStream>& input);
    // Sends the frame on the streams until the peer answers ACK, as often as the
    // retries allow.
    void Ask(const NDcsPacket& packet, const NDcsIo& transport, const NDcsIo::StreamPair& streams);
    void WriteAnswerByte(uint8_t byte, const std::shared_ptr<NUtils::NOutputStream>& output);
    // False when the transport did not take the bytes of the output stream within
    // DRAIN_TIMEOUT_MS, or the peer whose streams they are has left.
    bool WaitUntilSent(const NDcsIo& transport, const NDcsIo::StreamPair& streams, int pollMs);
    [[noreturn]] void Refuse(const std::shared_ptr<NUtils::NOutputStream>& output);
    void ThrowIfStopped() const;
    // Drops what a peer sent beyond the bound of one frame; the writer holds the
    // stream's lock.
    void BoundStream(NUtils::NIoStream& stream);

    mutable std::mutex mTransportsLock;
    std::shared_ptr<NDcsSerial> mSerial;
    std::shared_ptr<NDcsTcp> mTcp;
    std::shared_ptr<NDcsUdp> mUdp;
    std::shared_ptr<NDcsIo> mFile;

    NSemaphore mPacketSema{"PacketSema", NSemaphore::LOCK};
    std::atomic<uint64_t> mFrameEnds{0};
    NDcsOptions* mOptions;
    DcsConnType mKind;
    std::string mName;

    // Guarding the observed streams.
    std::mutex mBoundLock;
    std::atomic<bool> mOverflow{false};
    const NUtils::NIoStream* mDiscarding = nullptr;
    uint8_t mDiscardPrevious = 0;

    // Owned by the thread that runs the exchanges.
    bool mExchangeOpen = false;
    NDcsIo::StreamPair mPinned;
};
