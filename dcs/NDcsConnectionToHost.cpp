/*
 * Runs the tracer's side of a host session over whichever transport is attached, TCP client, TCP
 * server or serial. An upload goes through SendJobPacket, which first makes sure the
 * initialisation has been dealt with, then sends a request, waits for the host's answer and only
 * then sends the job itself. The initialisation leaves two results for the uploads: the request
 * number, which labels both request and job, and the trace format. Failures leave as exceptions,
 * so a step that throws stops the ones after it.
 */
#include "dcs/NDcsConnectionToHost.h"

#include "dcs/NDcsElement.h"
#include "dcs/NDcsOptions.h"
#include "dcs/NDcsPacket.h"
#include "utils/NFolder.h"
#include "utils/NLog.h"
#include "utils/NThread.h"
#include "utils/NWException.h"

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Each call puts its line before those added earlier, so callers add the lines in the reverse of
// the order in which they should appear.
void AddFront(NDcsPacket* packet, const std::string& line)
{
    packet->addRecordFront(std::make_unique<NDcsRecord>(line));
}

void AddBack(NDcsPacket* packet, const std::string& line)
{
    packet->addRecord(std::make_unique<NDcsRecord>(line));
}

// The packet with one record replaced by a record of the line, in its place.
void ReplaceRecord(NDcsPacket* packet, const NDcsRecord* replaced, const std::string& line)
{
    // The new list is complete before the packet is emptied: the record to replace is recognised
    // by its address, and the other records are copied from the packet's own.
    std::vector<std::unique_ptr<NDcsRecord>> records;
    for (size_t i = 0; i < packet->GetNumRecords(); ++i) {
        const NDcsRecord* record = packet->GetRecord(i);
        records.push_back(record == replaced ? std::make_unique<NDcsRecord>(line)
                                             : std::make_unique<NDcsRecord>(*record));
    }
    while (packet->GetNumRecords() > 0) {
        packet->RemoveRecord(packet->GetRecord(0));
    }
    for (auto& record : records) {
        packet->addRecord(std::move(record));
    }
}

// "STATUS=0" followed by the values after the first one.
std::string ZeroStatusLine(const NDcsRecord& status)
{
    // Only the first value changes: "5;abc" has its separator at index 1 and gives "STATUS=0;abc",
    // while a lone "5" has none and gives "STATUS=0".
    const std::string values = status.GetValueText();
    const size_t rest = values.find_first_of(";,");
    return "STATUS=0" + (rest == std::string::npos ? std::string() : values.substr(rest));
}

} // namespace

NDcsConnectionToHost::NDcsConnectionToHost(const NDcsEnvironment& environment, NDcsOptions* options,
                                           std::string name)
    : NDcsConnection(environment, options, DCS_CONNECTION_TO_HOST, std::move(name))
{
    // The options may be null. Each parameter registered here is deregistered in the destructor,
    // so the options must outlive this session.
    if (GetOptions() != nullptr) {
        for (NParam* param : GetOptions()->GetParams()) {
            param->AddObserver(this);
        }
    }
}

NDcsConnectionToHost::~NDcsConnectionToHost()
{
    NDcsElement::Echo("~NDcsConnectionToHost");
    // Detached here, not only in the base: a transport thread still notifying must not
    // reach this object once its destruction has begun.
    ClearIOPointers();
    if (GetOptions() != nullptr) {
        for (NParam* param : GetOptions()->GetParams()) {
            param->RemoveObserver(this);
        }
    }
}

bool NDcsConnectionToHost::IsReady() const
{
    // The local shared pointer keeps the transport alive through the checks, even if the session's
    // transport is exchanged meanwhile.
    const std::shared_ptr<NDcsTcp> tcp = GetTcpTransport();
    if (tcp) {
        if (tcp->GetServer() && tcp->GetServer()->CountOpenConnections() > 0) {
            return true;
        }
        if (tcp->IsClientConnected()) {
            return true;
        }
    }
    const std::shared_ptr<NDcsSerial> serial = GetSerialTransport();
    return serial ? serial->HasConnection() : false;
}

bool NDcsConnectionToHost::HasOnlyStrangers() const
{
    // Also true for a listening server that nobody has called yet; false for a TCP client or a
    // serial line, which have no server.
    const std::shared_ptr<NDcsTcp> tcp = GetTcpTransport();
    return tcp && tcp->GetServer() && !tcp->GetServer()->HasProvenPeer();
}

int NDcsConnectionToHost::FirstInt(const NDcsRecord& record)
{
    return record.GetValue(0)->GetInt();
}

void NDcsConnectionToHost::RequireZeroStatus(const NDcsPacket& answer) const
{
    // Stricter than ThrowIfRefused: in the initialisation an answer without a STATUS record fails
    // as well.
    const NDcsRecord* status = answer.findRecord("STATUS");
    if (status == nullptr || FirstInt(*status) != 0) {
        throw Error("ERR_NON_ZERO_STATUS");
    }
}

void NDcsConnectionToHost::ThrowIfRefused(const NDcsPacket& answer) const
{
    const NDcsRecord* status = answer.findRecord("STATUS");
    if (status == nullptr || FirstInt(*status) == 0) {
        return;
    }
    // The host's whole STATUS record goes into the message text, so the user sees the reason the
    // host gave.
    NUtils::NWStringVar variables;
    variables.Set("STRING_A", status->ToString());
    throw NUtils::NWException(NUtils::NWStringID(GetClassID(), "ERR_STATUS"), variables);
}

void NDcsConnectionToHost::InitializeIfNeeded()
{
    // For a type other than automatic the session is only marked initialised and no packet is
    // exchanged, though a TCP client is still given its time to connect.
    const bool automatic = mEnvironment.mINitType == NDcsOptions::INIT_AUTO;
    std::shared_ptr<NDcsTcp> tcp = GetTcpTransport();
    if (tcp && tcp->GetClient()) {
        bool connected = tcp->IsClientConnected();
        // One check comes before the loop and up to 49 follow, each after 100 ms, so the wait
        // lasts about 4.9 seconds at most.
        for (int checks = 1; !connected && checks < CLIENT_WAIT_POLLS; ++checks) {
            std::this_thread::sleep_for(std::chrono::milliseconds(CLIENT_WAIT_POLL_MS));
            // Fetched again on every poll because the transport can be replaced or removed during
            // the wait; once it is gone, the code below turns to the serial line.
            tcp = GetTcpTransport();
            if (!tcp) {
                break;
            }
            connected = tcp->IsClientConnected();
        }
        if (tcp && !connected && automatic) {
            NDcsElement::Echo(" No device connection after 5 seconds ");
            throw NUtils::NWException(std::string("ERR_NO_HOST_CONNECTED"));
        }
        if (tcp && connected && automatic) {
            RunInitExchange();
            return;
        }
    }
    if (tcp && tcp->GetServer() && tcp->GetServer()->CountOpenConnections() > 0) {
        if (!automatic) {
            mInitialized = true;
            return;
        }
        try {
            RunInitExchange();
        } catch (const NUtils::NWException&) {
            // Callers that all stayed silent are no host: the link listens on, as one
            // that nobody called, and the next upload asks again.
            if (mStopRequest.load() || tcp->GetServer()->HasProvenPeer()) {
                throw;
            }
            NDcsElement::Echo("No caller answered the initialisation");
            mInitialized = true;
        }
        return;
    }
    // Without a serial line there is nobody to ask at this point, for example when the server has
    // no callers, so the session counts as initialised and the upload can go ahead.
    if (!GetSerialTransport() || !automatic) {
        mInitialized = true;
        return;
    }
    RunInitExchange();
}

// Two rounds: the tracer asks REQ=INI and needs STATUS 0, then describes itself under ANS=INI and
// needs STATUS 0 again. The second answer carries the settings for later uploads.
void NDcsConnectionToHost::RunInitExchange()
{
    NDcsElement::Echo("Init Device at " + std::to_string(NThread::GetTickMs()));
    const NExchange exchange(*this);

    NDcsPacket request;
    AddBack(&request, "REQ=INI");
    OfferPacketAndGetAck(&request);
    NDcsPacket first;
    GetPacketAndSendAck(&first);
    RequireZeroStatus(first);

    NDcsPacket answer;
    for (const char* line : {"ANS=INI", "STATUS=0", "DEV=TRC", "VEN=QTV", "MODEL=ZDR", "OMAV=3.11"}) {
        AddBack(&answer, line);
    }
    AddBack(&answer, "SN=" + (GetOptions() != nullptr ? GetOptions()->mSerialNumber.GetValue() : std::string()));
    AddInterfaceRecords(&answer);
    AddDefinitionRecords(&answer);
    SendPacketAndGetAck(&answer);
    NDcsPacket second;
    GetPacketAndSendAck(&second);
    RequireZeroStatus(second);

    const NDcsRecord* definition = second.findRecord("DEF");
    if (definition == nullptr) {
        throw Error("ERR_INVALID_DEF_RESPONSE");
    }
    // The request number is the second value of DEF: from "DEF=X;12" the number 12 is kept, and
    // later uploads send "REQ=12" and "ANS=12".
    mRequestNumber.store(static_cast<uint32_t>(definition->GetValue(1)->GetInt()));
    const NDcsRecord* format = second.findRecord("TRCFMT");
    // The format record is optional; without it, or without a value in it, the earlier format
    // stays.
    if (format != nullptr) {
        NDcsElement::Echo(format->ToString());
        if (format->GetNumValues() > 0) {
            mTraceFormat = FirstInt(*format);
            NDcsElement::Echo("Using traceformat = " + std::to_string(mTraceFormat));
        }
    }
    // Set last, so that an exchange which throws on the way does not mark the session initialised.
    mInitialized = true;
}

// The caller's packet is changed in place, not a copy of it: it gains records in front and its
// STATUS is rewritten.
void NDcsConnectionToHost::SendJobPacket(std::string job, NDcsPacket* packet)
{
    const bool noInit = mEnvironment.mINitType == NDcsOptions::INIT_NONE;
    const bool automatic = mEnvironment.mINitType == NDcsOptions::INIT_AUTO;
    if (automatic && HasOnlyStrangers()) {
        // Nothing but the request of the initialisation goes to a peer that has not
        // answered the tracer: the exchange finds the host among them.
        RunInitExchange();
    } else if (!noInit && !mInitialized) {
        InitializeIfNeeded();
    }
    // Read only after the initialisation, which may just have stored a new number. That exchange
    // has also ended its own NExchange before the one below begins.
    const std::string requestNumber = std::to_string(mRequestNumber.load());
    const NExchange exchange(*this);

    NDcsPacket request;
    AddBack(&request, noInit ? "REQ=TRC" : "REQ=" + requestNumber);
    AddBack(&request, "JOB=" + job);
    AddBack(&request, "VEN=QTV");
    AddBack(&request, "MODEL=ZDR");
    // Formats 2 to 4 are used as the host asked; anything else becomes 1, including the initial
    // -1. A host that asked for 3 gets "TRCFMT=3;400;E", one that asked for 7 gets
    // "TRCFMT=1;400;E".
    const int format = mTraceFormat >= 2 && mTraceFormat <= 4 ? mTraceFormat : 1;
    AddBack(&request, "TRCFMT=" + std::to_string(format) + ";400;E");
    // Without the initialisation the request finds the host, and the job waits for its
    // acknowledgement.
    if (automatic) {
        SendPacketAndGetAck(&request);
    } else {
        OfferPacketAndGetAck(&request);
    }
    NDcsPacket requestAnswer;
    GetPacketAndSendAck(&requestAnswer);
    // A host that refuses the request does not get the job.
    ThrowIfRefused(requestAnswer);

    // Added back to front: with the status and answer lines below, a packet without a STATUS
    // begins ANS, STATUS, DEV, VEN, MODEL, followed by the job's own records.
    AddFront(packet, "MODEL=ZDR");
    AddFront(packet, "VEN=QTV");
    AddFront(packet, "DEV=TRC");
    if (const NDcsRecord* status = packet->findRecord("STATUS")) {
        // An existing STATUS keeps its place among the job's records and its further values; only
        // its first value becomes 0.
        ReplaceRecord(packet, status, ZeroStatusLine(*status));
    } else {
        AddFront(packet, "STATUS=0");
    }
    if (noInit) {
        NDcsElement::Echo("Set ANS=TRC in job packet");
        AddFront(packet, "ANS=TRC");
    } else {
        AddFront(packet, "ANS=" + requestNumber);
        NDcsElement::Echo("SET ANS=" + requestNumber + " in job packet");
    }

    // The copy is for diagnosis: the job goes out whether or not it can be kept.
    try {
        NFolder::CreateFolder("temp");
        packet->WritePacket(LAST_SENT_JOB);
    } catch (const NUtils::NWException& error) {
        Log(NLog::LOG_LEVEL_1, "Last sent job not kept: %s", error.ToString().c_str());
    } catch (const std::exception& error) {
        Log(NLog::LOG_LEVEL_1, "Last sent job not kept: %s", error.what());
    }

    SendPacketAndGetAck(packet);
    // The upload counts as done only after this second answer: a STATUS other than 0 here fails it
    // although the job has been sent.
    NDcsPacket finalAnswer;
    GetPacketAndSendAck(&finalAnswer);
    ThrowIfRefused(finalAnswer);
}
