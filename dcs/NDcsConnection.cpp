/*
 * Exchanges packets with a peer over a file, serial, TCP or UDP transport and confirms each with
 * an ACK or NAK byte. SetUpTransports builds the transports for the role, and GetActiveConnection
 * picks the one in use. Sending writes a frame and polls the input stream for the answer;
 * receiving polls it for a frame end, checks the packet and answers. Inside an NExchange the first
 * streams pinned serve every later packet. Transports report arriving bytes through
 * UpdateObserver, which bounds the buffer and raises mOverflow for the receiver. A stop request
 * ends the waits with ERR_SHUTDOWN_REQ.
 */
#include "dcs/NDcsConnection.h"

#include "dcs/NDcsConnection_Language.h"
#include "dcs/NDcsElement.h"
#include "dcs/NDcsFile.h"
#include "dcs/NDcsOptions.h"
#include "dcs/NDcsPacket.h"
#include "dcs/NDcsTextTable.h"
#include "utils/NLog.h"
#include "utils/NStreamLock.h"
#include "utils/NThread.h"
#include "utils/NUdpClient.h"
#include "utils/NWException.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <thread>

// Texts for the keys that Error is called with; a key thrown from this class needs its entry here.
void NDcsConnection_Language::DefineText()
{
    SetText("ERR_INVALID_DATA_FROM_HOST", "Invalid data was received from the host.");
    SetText("ERR_NO_RESPONSE_FROM_HOST", "No response (ACK/NAK) was received from the host.");
    SetText("ERR_RECEIVED_NAK_FROM_HOST", "A NAK was received from the host.");
    SetText("ERR_UNRECOGNIZED_CONFIRMATION", "An unrecognized confirmation was received from the host.");
    SetText("ERR_NON_ZERO_STATUS", "The response status returned from the host is non-zero.");
    SetText("ERR_INVALID_DEF_RESPONSE", "The DEF response from the host is invalid.");
    SetText("ERR_INVALID_REQUEST", "An invalid request we recevied from the device.");
    SetText("ERR_NO_LOCAL_FILE", "The requested local job file does not exist");
    SetText("ERR_CRC_MISSMATCH", "The sent CRC does not match the calculated CRC");
    SetText("ERR_SHUTDOWN_REQ", "Shutdown requested");
    SetText("ERR_STATUS", "The response status returned from the host is %STRING_A%");
    SetText("ERR_INVALID_ID", "The request of the device carries no valid request.");
    SetText("ERR_NOT_REQUESTING_JOB", "The packet of the device does not request a job.");
    SetText("ERR_NOT_TRACE_UPLOAD", "The packet of the device is not a valid job upload.");
    SetText("ERR_PACKET_TOO_LONG", "A received packet was longer than a job may be and has been refused.");
    SetText("ERR_ANSWER_NOT_SENT", "The answer to the peer could not be sent.");
    SetText("ERR_NO_ANSWERING_HOST", "No connected host has answered the tracer yet.");
}

namespace {

int64_t Tick()
{
    return NThread::GetTickMs();
}

void Sleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The lock is held for the count alone, so the number may be out of date as soon as it is
// returned.
size_t CountOf(const NUtils::NIoStream& stream)
{
    const NUtils::NStreamLock hold(stream);
    return stream.mBuffer.size();
}

// Whether bytes [from, end) hold a frame end: a GS that does not follow ESC.
bool HoldsFrameEnd(const std::deque<uint8_t>& bytes, size_t from)
{
    // The byte before from is looked at as well, so an ESC that ended the last scan still covers a
    // GS that starts this one.
    for (size_t i = from; i < bytes.size(); ++i) {
        if (bytes[i] == NDcsConnection::GS && (i == 0 || bytes[i - 1] != NDcsConnection::ESC)) {
            return true;
        }
    }
    return false;
}

std::string OwnAddress()
{
    // Preset to empty, so a lookup that writes nothing gives an empty address.
    char address[64] = "";
    NUtils::NUdpClient::GetLocalIPAddress(address);
    return address;
}

void AddRecord(NDcsPacket* packet, const std::string& line)
{
    packet->addRecord(std::make_unique<NDcsRecord>(line));
}

} // namespace

// Opens an exchange with nothing pinned yet. The state is one flag and one pair in the connection,
// so exchanges must not nest: the end of an inner one would close the outer one too.
NDcsConnection::NExchange::NExchange(NDcsConnection& connection) : mConnection(connection)
{
    mConnection.mExchangeOpen = true;
    mConnection.mPinned = {};
}

// Also runs when an exception ends the exchange, so no later packet is tied to its streams.
NDcsConnection::NExchange::~NExchange()
{
    mConnection.mExchangeOpen = false;
    mConnection.mPinned = {};
}

// name is copied for the log source and then moved into mName, which relies on mLogSource being
// declared before mName in the class.
NDcsConnection::NDcsConnection(const NDcsEnvironment& environment, NDcsOptions* options, DcsConnType kind,
                               std::string name)
    : NWLanguage(NDcsTextTable<NDcsConnection_Language>()),
      mEnvironment(environment),
      mLogSource(name),
      mOptions(options),
      mKind(kind),
      mName(std::move(name))
{
}

// Detaches this object from its transports before its members go, so that none of them notifies a
// dead observer.
NDcsConnection::~NDcsConnection()
{
    NDcsElement::Echo("~NDcsConnection() ");
    ClearIOPointers();
}

// Only builds the exception; the caller throws it. Passing this lets the key be looked up in the
// texts of this class.
NUtils::NWException NDcsConnection::Error(const char* key) const
{
    return NUtils::NWException(this, key);
}

void NDcsConnection::Log(int level, const char* format, ...) const
{
    // Returns before any formatting, so a message above the current level costs little.
    if (level > NLog::mMinLogLevel.load()) {
        return;
    }
    char text[NLog::BUFFER_SIZE];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    // The finished text goes through %s, because a percent sign from received data must not be
    // read as a format.
    NLog::Log(&mLogSource, NLog::LOG_DCS, static_cast<NLog::LOG_LEVEL>(level), "%s", text);
}

// A source that is not a stream just wakes the waiter. For a stream the frame end is asked for
// before BoundStream, which may empty the buffer.
void NDcsConnection::UpdateObserver(NObservable* source, void*)
{
    auto* stream = dynamic_cast<NUtils::NIoStream*>(source);
    if (stream == nullptr) {
        mPacketSema.V();
        return;
    }
    // Only a frame end posts.
    const bool frameEnd = NDcsIo::IsFrameEndNotice(*stream);
    BoundStream(*stream);
    if (frameEnd) {
        mFrameEnds.fetch_add(1);
        mPacketSema.V();
    }
}

// Keeps a stream's buffer at or below MAX_PACKET_BYTES. A buffer beyond that is dropped whole,
// mOverflow makes GetPacketAndSendAck answer with a NAK, and the rest of the refused frame is
// thrown away as it arrives. mBoundLock guards the discard state, which lasts from one notice to
// the next.
void NDcsConnection::BoundStream(NUtils::NIoStream& stream)
{
    const std::lock_guard<std::mutex> hold(mBoundLock);
    std::deque<uint8_t>& bytes = stream.mBuffer;
    if (mDiscarding == &stream) {
        // The rest of a refused frame goes, up to its end.
        size_t end = 0;
        // The last byte of the previous notice, so that an ESC there and a GS at the start of this
        // one are not taken for a frame end.
        uint8_t previous = mDiscardPrevious;
        while (end < bytes.size() && !(bytes[end] == GS && previous != ESC)) {
            previous = bytes[end++];
        }
        if (end < bytes.size()) {
            // The end goes too; what follows belongs to the next frame and stays.
            bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(end + 1));
            mDiscarding = nullptr;
        } else {
            mDiscardPrevious = previous;
            bytes.clear();
        }
    }
    if (bytes.size() <= NDcsPacket::MAX_PACKET_BYTES) {
        return;
    }
    const size_t count = bytes.size();
    // If the dropped bytes already ended in a frame end, nothing of that frame is still to come,
    // and discarding would eat the next one.
    const bool ended = bytes.back() == GS && bytes[count - 2] != ESC;
    mDiscardPrevious = bytes.back();
    mDiscarding = ended ? nullptr : &stream;
    bytes.clear();
    mOverflow.store(true);
    Log(NLog::LOG_LEVEL_1, "Received %zu bytes without a frame of at most %zu bytes: dropped", count,
        NDcsPacket::MAX_PACKET_BYTES);
}

// Takes all four pointers out under one lock, so another thread finds either the old set or none.
// A caller that still holds one of the transports keeps it alive beyond the reset here.
void NDcsConnection::ClearIOPointers()
{
    NDcsElement::Echo("ClearIOPointers");
    std::shared_ptr<NDcsIo> file;
    std::shared_ptr<NDcsSerial> serial;
    std::shared_ptr<NDcsTcp> tcp;
    std::shared_ptr<NDcsUdp> udp;
    {
        const std::lock_guard<std::mutex> hold(mTransportsLock);
        file.swap(mFile);
        serial.swap(mSerial);
        tcp.swap(mTcp);
        udp.swap(mUdp);
    }
    // Detached before they go, each in turn, outside the lock: their threads stop in
    // their destructors.
    for (NDcsIo* transport : {file.get(), static_cast<NDcsIo*>(serial.get()), static_cast<NDcsIo*>(tcp.get()),
                              static_cast<NDcsIo*>(udp.get())}) {
        if (transport != nullptr) {
            transport->DetachObserver(this);
        }
    }
    file.reset();
    serial.reset();
    tcp.reset();
    udp.reset();
}

// The order decides which transport is in use when several exist: file, serial, TCP, then UDP.
// With an Ethernet port both TCP and UDP may be set, and TCP wins. The shared pointer keeps the
// transport alive for the caller even if it is replaced meanwhile. With required false, no
// transport gives null instead of an exception.
std::shared_ptr<NDcsIo> NDcsConnection::GetActiveConnection(bool required) const
{
    {
        const std::lock_guard<std::mutex> hold(mTransportsLock);
        if (mFile) {
            return mFile;
        }
        if (mSerial) {
            return mSerial;
        }
        if (mTcp) {
            return mTcp;
        }
        if (mUdp) {
            return mUdp;
        }
    }
    if (required) {
        throw NUtils::NWException(std::string("ERR_NO_CONNECTION_SETUP"));
    }
    return nullptr;
}

std::shared_ptr<NDcsSerial> NDcsConnection::GetSerialTransport() const
{
    const std::lock_guard<std::mutex> hold(mTransportsLock);
    return mSerial;
}

std::shared_ptr<NDcsTcp> NDcsConnection::GetTcpTransport() const
{
    const std::lock_guard<std::mutex> hold(mTransportsLock);
    return mTcp;
}

std::shared_ptr<NDcsUdp> NDcsConnection::GetUdpTransport() const
{
    const std::lock_guard<std::mutex> hold(mTransportsLock);
    return mUdp;
}

std::shared_ptr<NDcsIo> NDcsConnection::GetFileTransport() const
{
    const std::lock_guard<std::mutex> hold(mTransportsLock);
    return mFile;
}

// Swaps the pointer under the lock but detaches and attaches outside it. A null transport just
// removes the present one.
void NDcsConnection::ReplaceTcpTransport(std::shared_ptr<NDcsTcp> transport)
{
    // Holds the old transport until the function ends, so its destructor cannot run under the
    // lock.
    std::shared_ptr<NDcsTcp> replaced;
    {
        const std::lock_guard<std::mutex> hold(mTransportsLock);
        replaced = mTcp;
        mTcp = transport;
    }
    if (replaced) {
        NDcsElement::Echo("Delete existing tcp");
        replaced->DetachObserver(this);
    }
    if (transport) {
        transport->AttachObserver(this);
    }
}

// Once set, a file transport goes ahead of all the others in GetActiveConnection; null removes it
// again.
void NDcsConnection::SetFileTransport(std::shared_ptr<NDcsIo> transport)
{
    std::shared_ptr<NDcsIo> replaced;
    {
        const std::lock_guard<std::mutex> hold(mTransportsLock);
        replaced = mFile;
        mFile = transport;
    }
    if (replaced) {
        replaced->DetachObserver(this);
    }
    if (transport) {
        transport->AttachObserver(this);
    }
}

void NDcsConnection::AttachActiveInputStream()
{
    // No transport is acceptable here, since the set-up for a device may have made none.
    const std::shared_ptr<NDcsIo> active = GetActiveConnection(false);
    if (active) {
        active->AttachObserver(this);
    }
}

// The old transports go first, before new ones are built. The set-up towards a device does not
// attach this object, so that is done here; the one towards a host attaches it itself.
void NDcsConnection::SetUpTransports()
{
    ClearIOPointers();
    if (mEnvironment.mRoleType == NDcsOptions::ROLE_HOST) {
        InitIOForConnectionToDevice();
        AttachActiveInputStream();
    } else {
        InitIOForConnectionToHost();
    }
}

// Returns whether there are options to work from. Both set-ups return quietly on false, and the
// helpers they call afterwards use mOptions without a check.
bool NDcsConnection::StartSetUp(const char* operation) const
{
    NDcsElement::Echo(std::string("NDcsConnection::") + operation);
    char pointer[32];
    std::snprintf(pointer, sizeof pointer, "%p", static_cast<void*>(mOptions));
    NDcsElement::Echo(std::string("Options ptr is ") + pointer + " type is " + std::to_string(mKind));
    return mOptions != nullptr;
}

// True means that a transport was made and the caller needs no Ethernet one. Local files need both
// the connection type and this connection's kind to match; otherwise a serial port is tried.
bool NDcsConnection::MakeFileOrSerialTransport(const NLogSource& source)
{
    if (mEnvironment.mConnectionType == NDcsOptions::CONNECTION_LOCAL_FILES && mKind == DCS_CONNECTION_TO_LOCAL_FILE) {
        {
            const std::lock_guard<std::mutex> hold(mTransportsLock);
            mFile = std::make_shared<NDcsFile>(mEnvironment);
        }
        NLog::Log(&source, NLog::LOG_DCS, NLog::LOG_LEVEL_4, "File DCS IO Created");
        NDcsElement::Echo("file dcs io created");
        return true;
    }
    if (mOptions->mConnectionPortType.GetId() != NDcsOptions::PORT_SERIAL) {
        return false;
    }
    // Built before the lock is taken, which then covers just the pointer.
    auto serial = std::make_shared<NDcsSerial>(mEnvironment);
    {
        const std::lock_guard<std::mutex> hold(mTransportsLock);
        mSerial = std::move(serial);
    }
    NLog::Log(&source, NLog::LOG_DCS, NLog::LOG_LEVEL_4, "Serial DCS IO Created");
    NDcsElement::Echo("serial dcs io created");
    return true;
}

std::shared_ptr<NDcsUdp> NDcsConnection::MakeUdpTransport()
{
    // Set before the transport is built from this environment; the TCP transport made afterwards
    // and the announcement use the same port.
    mEnvironment.mPort = std::to_string(mOptions->mPort.GetValue());
    auto udp = std::make_shared<NDcsUdp>(mEnvironment);
    const std::lock_guard<std::mutex> hold(mTransportsLock);
    mUdp = udp;
    return udp;
}

// Tells the other side by UDP where this one can be reached. No answer is awaited here.
void NDcsConnection::Announce(NDcsUdp& udp) const
{
    // A reference to the transport's own environment, so the address filled in below stays there.
    // A loopback address would point the receiver at itself.
    NDcsEnvironment& announced = udp.GetEnvironment();
    if (announced.mAddress.empty() || announced.mAddress == "127.0.0.1") {
        announced.mAddress = OwnAddress();
    }
    NDcsPacket request;
    AddRecord(&request, "REQ=CON");
    AddRecord(&request, "IP=" + announced.mAddress);
    AddRecord(&request, "PORT=" + mEnvironment.mPort);
    const std::pair<const char*, const std::string*> identity[] = {
        {"DEV=", &mEnvironment.mDev},         {"VEN=", &mEnvironment.mVen},
        {"MODEL=", &mEnvironment.mModel},     {"MNAME=", &mEnvironment.mModelName},
        {"SN=", &mEnvironment.mSerialNumber},
    };
    for (const auto& entry : identity) {
        // Empty identity fields are left out rather than sent as a bare DEV= or SN=.
        if (!entry.second->empty()) {
            AddRecord(&request, entry.first + *entry.second);
        }
    }
    request.SendPacket(udp.GetOutputStream());
}

// For Ethernet the order matters: UDP first, then the own address, then the TCP transport that is
// built with that address, and only then the announcement, so that the server exists before a host
// is told about it.
void NDcsConnection::InitIOForConnectionToHost()
{
    if (!StartSetUp("InitIOForConnectionToHost")) {
        return;
    }
    const NLogSource source("DcsConnectionToHost");
    if (MakeFileOrSerialTransport(source)) {
        // Attached below.
    } else if (mOptions->mConnectionPortType.GetId() == NDcsOptions::PORT_ETHERNET) {
        const std::shared_ptr<NDcsUdp> udp = MakeUdpTransport();
        if (udp->GetClient()) {
            const std::string own = OwnAddress();
            udp->GetEnvironment().mAddress = own;
            mEnvironment.mAddress = own;
        }
        // The Auto-Connect server listens on the tracer's own address.
        auto tcp = std::make_shared<NDcsTcp>(mEnvironment);
        {
            const std::lock_guard<std::mutex> hold(mTransportsLock);
            mTcp = tcp;
        }
        if (udp->GetClient()) {
            Announce(*udp);
        }
        NDcsElement::Echo("udp + tcp dcs io created");
    } else {
        NDcsElement::Echo("no dcs io created");
    }
    // Throws when none of the branches made a transport. With Ethernet the TCP transport is the
    // one attached, as it goes before UDP.
    GetActiveConnection(true)->AttachObserver(this);
}

// Makes the transports but attaches nothing; SetUpTransports does that next.
void NDcsConnection::InitIOForConnectionToDevice()
{
    if (!StartSetUp("InitIOForConnectionToDevice")) {
        return;
    }
    const NLogSource source("DcsConnectionToDevice");
    if (MakeFileOrSerialTransport(source)) {
        return;
    }
    if (mOptions->mConnectionPortType.GetId() != NDcsOptions::PORT_ETHERNET) {
        NDcsElement::Echo("no dcs io created");
        return;
    }
    if (mEnvironment.mAddress.empty()) {
        const std::string own = OwnAddress();
        NDcsElement::Echo("StrAddr = " + own);
        // Without any address of its own the connection falls back to loopback.
        mEnvironment.mAddress = own.empty() ? "127.0.0.1" : own;
    }
    MakeUdpTransport();
    // The environment's connection, which the builders take from the block: a link to
    // a discovered device calls it, whatever the block says, and must not listen.
    const bool autoConnect = mEnvironment.mConnectionType == NDcsOptions::CONNECTION_AUTO;
    // In auto mode UDP remains the active transport until a TCP one is set.
    if (!autoConnect) {
        auto tcp = std::make_shared<NDcsTcp>(mEnvironment);
        const std::lock_guard<std::mutex> hold(mTransportsLock);
        mTcp = std::move(tcp);
    }
    NLog::Log(&source, NLog::LOG_DCS, NLog::LOG_LEVEL_4, "Ethernet DCS IO Created");
    NDcsElement::Echo(autoConnect ? "Created only UDP for dcs" : "Created UDP & TCP for dcs");
}

// Inside an exchange the pinned streams win over the present ones of the transport, so a peer that
// connects meanwhile cannot take over halfway.
NDcsIo::StreamPair NDcsConnection::StreamsFor(const NDcsIo& transport)
{
    if (mExchangeOpen && mPinned.first) {
        return mPinned;
    }
    return transport.GetStreams();
}

// The first pair stays: later calls in the same exchange, and calls outside one, change nothing.
void NDcsConnection::Pin(const NDcsIo::StreamPair& streams)
{
    if (mExchangeOpen && !mPinned.first) {
        mPinned = streams;
    }
}

// Called on each pass of the polling loops, so a stop takes effect within about one poll.
void NDcsConnection::ThrowIfStopped() const
{
    if (mStopRequest.load()) {
        Log(NLog::LOG_LEVEL_1, "Stop waiting for response due to shutdown request");
        throw Error("ERR_SHUTDOWN_REQ");
    }
}

// Polls until the transport's thread has emptied the output buffer. False means that
// DRAIN_TIMEOUT_MS passed or the peer left with bytes still waiting; a stop request throws
// instead.
bool NDcsConnection::WaitUntilSent(const NDcsIo& transport, const NDcsIo::StreamPair& streams, int pollMs)
{
    const int64_t deadline = Tick() + DRAIN_TIMEOUT_MS;
    while (CountOf(*streams.second) > 0) {
        ThrowIfStopped();
        // A peer that left before its thread took the bytes never takes them: under a
        // flood of callers that come and go, waiting out the drain for each would keep
        // the one that answers waiting behind them.
        if (Tick() >= deadline || transport.HasLeft(*streams.first)) {
            return false;
        }
        Sleep(pollMs);
    }
    return true;
}

void NDcsConnection::WriteFrame(const NDcsPacket& packet, const NDcsIo& transport, const NDcsIo::StreamPair& streams)
{
    const auto& output = streams.second;
    const std::string frame = packet.GetFrame();
    // Checked here as well as in Log, so the readable copy of the frame is made only when it will
    // be logged.
    if (NLog::LOG_LEVEL_4 <= NLog::mMinLogLevel.load()) {
        Log(NLog::LOG_LEVEL_4, "SendPacket \n%s", NLog::GetCStyleSafeString(frame.substr(0, 1900)).c_str());
    }
    {
        // Released before the wait below, as the buffer has to be free for the bytes to be taken
        // out.
        const NUtils::NStreamLock hold(*output);
        output->Write(frame);
    }
    // A transport that takes nothing, or a peer that has left, shows as a missing
    // answer next.
    WaitUntilSent(transport, streams, POLL_MS);
}

// Returns as soon as the input holds any byte at all; Ask decides whether it is an ACK. Silence
// and a peer that left both throw ERR_NO_RESPONSE_FROM_HOST.
void NDcsConnection::WaitForAnswer(const NDcsIo& transport, const std::shared_ptr<NUtils::NInputStream>& input)
{
    const int64_t start = Tick();
    for (;;) {
        const bool answered = CountOf(*input) > 0;
        Sleep(POLL_MS);
        if (answered) {
            NDcsElement::Echo("Got Response " + std::to_string(Tick()));
        }
        if (Tick() - start > mEnvironment.mAckTimeoutMs) {
            Log(NLog::LOG_LEVEL_1, "Timeout waiting for response. Max Time Allowed %d",
                static_cast<int>(mEnvironment.mAckTimeoutMs));
            throw Error("ERR_NO_RESPONSE_FROM_HOST");
        }
        ThrowIfStopped();
        // Tested before HasLeft, so a peer that answers and closes at once still counts as having
        // answered.
        if (answered) {
            return;
        }
        if (transport.HasLeft(*input)) {
            Log(NLog::LOG_LEVEL_1, "The peer left without a response");
            throw Error("ERR_NO_RESPONSE_FROM_HOST");
        }
    }
}

// Sends the frame until the first byte that comes back is an ACK. Any other byte, a NAK included,
// causes another try: with mRetryCount 2 the frame goes out at most three times. Silence is not
// retried, because WaitForAnswer throws out of the loop.
void NDcsConnection::Ask(const NDcsPacket& packet, const NDcsIo& transport, const NDcsIo::StreamPair& streams)
{
    const auto& input = streams.first;
    for (uint32_t attempt = 0;; ++attempt) {
        if (transport.HasLeft(*input)) {
            // Nobody would take the frame, let alone answer it.
            Log(NLog::LOG_LEVEL_1, "No peer to send the packet to");
            throw Error("ERR_NO_RESPONSE_FROM_HOST");
        }
        {
            // Bytes left from before would otherwise be taken for the answer to this frame.
            const NUtils::NStreamLock hold(*input);
            input->mBuffer.clear();
        }
        // An overflow noted earlier belongs to the bytes just cleared.
        mOverflow.store(false);
        WriteFrame(packet, transport, streams);
        Log(NLog::LOG_LEVEL_4, "Wait for Response");
        WaitForAnswer(transport, input);
        Log(NLog::LOG_LEVEL_4, "End Wait for Response");
        uint8_t first = 0;
        {
            // The byte is looked at, not removed, and what the peer sent right behind it stays in
            // the buffer too.
            const NUtils::NStreamLock hold(*input);
            first = input->mBuffer.empty() ? 0 : input->mBuffer.front();
        }
        if (first == ACK) {
            return;
        }
        if (attempt >= mEnvironment.mRetryCount) {
            break;
        }
    }
    // Bytes in the buffer mean that the peer did answer, but not with an ACK.
    throw Error(CountOf(*input) > 0 ? "ERR_UNRECOGNIZED_CONFIRMATION" : "ERR_NO_RESPONSE_FROM_HOST");
}

// For packets after the opening one. The streams are pinned before the send, so within an exchange
// they stay chosen even if this packet fails.
void NDcsConnection::SendPacketAndGetAck(NDcsPacket* packet)
{
    const std::shared_ptr<NDcsIo> transport = GetActiveConnection(true);
    const NDcsIo::StreamPair streams = StreamsFor(*transport);
    if (transport->IsStranger(*streams.first)) {
        // Only the frame that opens an exchange is offered to a peer that has not
        // answered the tracer: what would follow it is no stranger's.
        Log(NLog::LOG_LEVEL_1, "Packet not sent: the connected peer has not answered the tracer");
        throw Error("ERR_NO_ANSWERING_HOST");
    }
    Pin(streams);
    Ask(*packet, *transport, streams);
}

// For the packet that opens an exchange. Asks one peer after another until one acknowledges, and
// pins the streams only then, so a silent peer is never pinned here. Within an exchange that is
// already pinned only that peer is asked.
void NDcsConnection::OfferPacketAndGetAck(NDcsPacket* packet)
{
    const std::shared_ptr<NDcsIo> transport = GetActiveConnection(true);
    const bool pinned = mExchangeOpen && mPinned.first;
    NDcsIo::StreamPair streams = pinned ? mPinned : transport->StreamsToAsk();
    for (;;) {
        try {
            Ask(*packet, *transport, streams);
            break;
        } catch (const NUtils::NWException&) {
            // A stop is no silence of the peer's, and within an exchange the peer is
            // chosen already.
            if (mStopRequest.load() || pinned) {
                throw;
            }
            // An empty pair means that nobody is left to ask, and the last peer's failure goes to
            // the caller.
            NDcsIo::StreamPair next = transport->PassOver(*streams.first);
            if (!next.first) {
                throw;
            }
            Log(NLog::LOG_LEVEL_2, "The peer asked did not answer: the next one is asked");
            streams = std::move(next);
        }
    }
    // Noted before the next packet, as SendPacketAndGetAck turns away a peer that the transport
    // still holds for a stranger.
    transport->NoteAnswered(*streams.first);
    Pin(streams);
}

void NDcsConnection::WriteAnswerByte(uint8_t byte, const std::shared_ptr<NUtils::NOutputStream>& output)
{
    const NUtils::NStreamLock hold(*output);
    output->Write(&byte, 1);
}

// Ends in an exception every time, so callers need no return after it.
void NDcsConnection::Refuse(const std::shared_ptr<NUtils::NOutputStream>& output)
{
    WriteAnswerByte(NAK, output);
    Log(NLog::LOG_LEVEL_1, "Packet refused: longer than %zu bytes", NDcsPacket::MAX_PACKET_BYTES);
    throw Error("ERR_PACKET_TOO_LONG");
}

// Waits for one frame, reads it into packet and answers: ACK for a valid one, NAK for one that is
// too long or fails its check. Returns only after the ACK has been taken; each other outcome
// throws.
void NDcsConnection::GetPacketAndSendAck(NDcsPacket* packet)
{
    const std::shared_ptr<NDcsIo> transport = GetActiveConnection(true);
    NDcsIo::StreamPair streams = StreamsFor(*transport);
    // Until bytes come, the wait moves to the streams of a transport or peer that
    // takes over; afterwards it stays with the one that sent them.
    const bool follow = !(mExchangeOpen && mPinned.first);
    // exchange clears the flag as it reads it, so one overflow is refused once. This one was noted
    // before the call.
    if (mOverflow.exchange(false)) {
        Refuse(streams.second);
    }

    size_t startCount = 0;
    size_t lastCount = 0;
    size_t scanned = 0;
    bool frameEnd = false;
    // Starts the watch on the current streams. A frame that is already complete in the buffer
    // counts at once, without new bytes.
    const auto watch = [&]() {
        const NUtils::NStreamLock hold(*streams.first);
        startCount = streams.first->mBuffer.size();
        lastCount = startCount;
        frameEnd = HoldsFrameEnd(streams.first->mBuffer, 0);
        scanned = startCount;
    };
    watch();

    const int64_t start = Tick();
    // A limit on silence, not on the whole frame: each pass that finds new bytes moves it on, so a
    // long packet on a slow line may take longer in total.
    int64_t deadline = start + mEnvironment.mReceiveTimeoutMs;
    bool grew = false;
    for (;;) {
        {
            const NUtils::NStreamLock hold(*streams.first);
            const std::deque<uint8_t>& bytes = streams.first->mBuffer;
            if (bytes.size() < lastCount) {
                // Cut by the bound: look at what is left from its start.
                scanned = 0;
                lastCount = bytes.size();
                startCount = std::min(startCount, lastCount);
            }
            if (bytes.size() > lastCount) {
                lastCount = bytes.size();
                deadline = Tick() + mEnvironment.mReceiveTimeoutMs;
                grew = true;
            }
            // Looks at new bytes only, which keeps a long frame from being scanned from its start
            // on every poll.
            frameEnd = frameEnd || HoldsFrameEnd(bytes, scanned);
            scanned = bytes.size();
        }
        if (mOverflow.exchange(false)) {
            Refuse(streams.second);
        }
        ThrowIfStopped();
        Sleep(POLL_MS);
        if (frameEnd || Tick() >= deadline) {
            break;
        }
        if (follow && !grew) {
            // Looked up afresh on each pass, because a transport may be replaced while nothing has
            // arrived.
            const std::shared_ptr<NDcsIo> now = GetActiveConnection(true);
            NDcsIo::StreamPair current = now->GetStreams();
            if (current.first != streams.first) {
                streams = std::move(current);
                // The counts belong to the old streams and must be taken again. The deadline is
                // left as it was, so a change of peer does not lengthen the wait.
                watch();
            }
        }
    }
    // Bytes that arrived without a frame end do not stop here: after the silence they go to
    // RecvPacket as they are.
    if (!frameEnd && !grew) {
        // Logged for the device role only; the exception is the same for both.
        if (mEnvironment.mRoleType == NDcsOptions::ROLE_DEVICE) {
            Log(NLog::LOG_LEVEL_4, "Timeout in wait for data from connection");
        }
        throw Error("ERR_NO_RESPONSE_FROM_HOST");
    }
    Log(NLog::LOG_LEVEL_4, "Done waiting for data timeout = false. Took %d", static_cast<int>(Tick() - start));
    try {
        packet->RecvPacket(streams.first);
    } catch (const NUtils::NWException& error) {
        // A frame too long for a job is refused as the stream's bound refuses one that
        // is still arriving: the peer hears it.
        if (error.GetMessage().GetKey() == "ERR_PACKET_TOO_LONG") {
            Refuse(streams.second);
        }
        throw;
    }
    if (!packet->IsValid()) {
        WriteAnswerByte(NAK, streams.second);
        Log(NLog::LOG_LEVEL_4, "CRC Does not match");
        throw Error("ERR_CRC_MISSMATCH");
    }
    if (packet->HasCheckedCrc()) {
        // Valid with a CRC line: its CRC checked, and the peer is at work. Told before
        // the acknowledgement goes out, which the peer may follow with its next call.
        if (const std::shared_ptr<NDcsIo> now = GetActiveConnection(false)) {
            now->NoteCheckedFrame(*streams.first);
        }
    }
    Log(NLog::LOG_LEVEL_4, "write acknowledgement");
    const int64_t written = Tick();
    WriteAnswerByte(ACK, streams.second);
    if (!WaitUntilSent(*transport, streams, ACK_POLL_MS)) {
        Log(NLog::LOG_LEVEL_1, "The acknowledgement was not taken within %d ms, or the peer left", DRAIN_TIMEOUT_MS);
        throw Error("ERR_ANSWER_NOT_SENT");
    }
    NDcsElement::Echo("Took " + std::to_string(Tick() - written) + " mSec for acknlowledgement to be read ");
    Log(NLog::LOG_LEVEL_4, "Return valid packet");
    // Only after the ACK has gone out, so an exchange that opens with a received packet stays with
    // the peer that sent it.
    Pin(streams);
}

// The separators stay when a field is empty, so each field keeps its place: format 4 with 512
// points, angle E and eye R gives TRCFMT=4;512;E;R, and without both TRCFMT=4;512;;.
void NDcsConnection::AddInterfaceRecords(NDcsPacket* packet) const
{
    for (const NDcsTrcfmtStruct& format : mEnvironment.mTraceFormats) {
        std::string line = "TRCFMT=" + std::to_string(format.mFormat) + ";" + std::to_string(format.mPoints) + ";";
        if (format.mAngle != 0) {
            line += format.mAngle;
        }
        line += ";";
        if (format.mEye != 0) {
            line += format.mEye;
        }
        AddRecord(packet, line);
    }
    AddRecord(packet, "DRLFMT=C");
    AddRecord(packet, "DRLFMT=E");
    AddRecord(packet, "DRLFMT=B");
}

// Lists the labels between a DEF and an ENDDEF record, split over several D= records. Without
// labels only those two are added.
void NDcsConnection::AddDefinitionRecords(NDcsPacket* packet) const
{
    static constexpr size_t LINE_LENGTH = 70;
    AddRecord(packet, "DEF=FIRSTREQ");
    const std::vector<std::string>& labels = mEnvironment.mDefinitionLabels;
    std::string line = "D=";
    for (size_t i = 0; i < labels.size(); ++i) {
        line += labels[i];
        // Tested after a label is added, so a line may pass 70 characters by part of its last
        // label, and no label is cut. With labels of six characters a line closes after ten, at 71
        // characters including D=. A closed line carries no trailing semicolon.
        if (line.size() > LINE_LENGTH || i + 1 == labels.size()) {
            AddRecord(packet, line);
            line = "D=";
        } else {
            line += ";";
        }
    }
    AddRecord(packet, "ENDDEF=FIRSTREQ");
}
