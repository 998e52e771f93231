/*
 * Serves devices that talk to the tracer as their host. Execute takes one packet per pass and
 * offers it in turn to initialisation, job request and upload, each of which runs its own answers
 * through the link layer of the base class. The steps share the request name and the request
 * number, which decide how a served job is answered. Jobs are read from and written to files whose
 * paths JobPath derives from the environment's job folder and extension.
 */
#include "dcs/NDcsConnectionToDevice.h"

#include "dcs/NDcsElement.h"
#include "dcs/NDcsJobFile.h"
#include "dcs/NDcsPacket.h"
#include "utils/NFileReader.h"
#include "utils/NFolder.h"
#include "utils/NLog.h"
#include "utils/NThread.h"
#include "utils/NWException.h"

#include <algorithm>
#include <utility>

namespace {

// Bounds the drawn request numbers to 0 through 99999, at most five digits.
constexpr int REQUEST_ID_RANGE = 100000;

void AddBack(NDcsPacket* packet, const std::string& line)
{
    packet->addRecord(std::make_unique<NDcsRecord>(line));
}

void AddFront(NDcsPacket* packet, const std::string& line)
{
    packet->addRecordFront(std::make_unique<NDcsRecord>(line));
}

void RemoveFirst(NDcsPacket* packet, const char* label)
{
    // A missing label is no error, and of several records with the same label one call removes
    // just one.
    if (const NDcsRecord* record = packet->findRecord(label)) {
        packet->RemoveRecord(record);
    }
}

// A material record that carries -1 (no material) anywhere is not served.
void RemoveIfUnknownMaterial(NDcsPacket* packet, const char* label)
{
    const NDcsRecord* record = packet->findRecord(label);
    if (record == nullptr) {
        return;
    }
    // One -1 among several values is enough: a record with 7 and -1 goes as a whole. The loop ends
    // at the removal because the record no longer belongs to the packet.
    for (int i = 0; i < record->GetNumValues(); ++i) {
        if (record->GetValue(i)->GetInt() == -1) {
            packet->RemoveRecord(record);
            return;
        }
    }
}

std::string WithoutQuotes(std::string text)
{
    // std::remove only shifts the kept characters to the front, and erase cuts off the leftover
    // tail. A quote inside the text goes as well as those around it.
    text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
    return text;
}

} // namespace

NDcsConnectionToDevice::NDcsConnectionToDevice(const NDcsEnvironment& environment, NDcsOptions* options)
    : NDcsConnection(environment, options, DCS_CONNECTION_TO_DEVICE, "DcsToDevice"),
      NThreadNew("NDcsConnectionToDevice"),
      mDevicePacket(std::make_unique<NDcsPacket>()),
      mRandom(std::random_device{}())
{
    NDcsElement::Echo("InitIOForConnectionType clear existing");
    // Comes before Resume so that the transports are in place when the thread begins to use them.
    SetUpTransports();
    mConnectTime.store(0);
    Resume();
    mAnswerWithName.store(false);
}

NDcsConnectionToDevice::~NDcsConnectionToDevice()
{
    NDcsElement::Echo("~NDcsConnectionToDevice()");
}

std::string NDcsConnectionToDevice::GetRequestName() const
{
    // The lock is held until the returned copy is made, so a caller never sees a name that is half
    // replaced.
    const std::lock_guard<std::mutex> hold(mNameLock);
    return mRequestName;
}

void NDcsConnectionToDevice::SetRequestName(const std::string& name)
{
    const std::lock_guard<std::mutex> hold(mNameLock);
    mRequestName = name;
}

void NDcsConnectionToDevice::AttachTcpTransport(const NDcsEnvironment& environment, const std::string& device,
                                                NUtils::NTcpCall connected)
{
    // The transport is built from the environment passed in, not from the session's own copy, and
    // takes over the connected call.
    ReplaceTcpTransport(std::make_shared<NDcsTcp>(environment, std::move(connected)));
    SetRequestName(device);
    mConnectTime.store(static_cast<uint64_t>(NThread::GetTickMs()));
}

std::string NDcsConnectionToDevice::JobPath(const std::string& name, bool protectedJob) const
{
    return NDcsJobFile::GetPath(name, protectedJob, mEnvironment.mJobFolder, mEnvironment.mJobExtension);
}

std::string NDcsConnectionToDevice::ServedAnswerLine() const
{
    // After REQ=EDG the line is ANS=EDG; after REQ=4711 it is ANS=4711. HandleJobRequestIfNeeded
    // must therefore have set the mode and the value first.
    return "ANS=" + (mAnswerWithName.load() ? GetRequestName() : std::to_string(mRequestId.load()));
}

void NDcsConnectionToDevice::Execute()
{
    while (!mStop.load()) {
        NDcsPacket packet;
        try {
            // Spans the whole pass, so that every answer of the steps goes to the peer whose
            // request opened it. It ends with the try block, before the pause.
            const NExchange exchange(*this);
            GetPacketAndSendAck(&packet);
            // Counts each packet received as valid, even one that no step accepts afterwards.
            mHandled.fetch_add(1);
            NLog::Log(&mLogSource, NLog::LOG_DCS, NLog::LOG_LEVEL_6, "Handle incoming packet");
            NDcsElement::Echo("Handle incoming packet");
            NDcsElement::Echo("Received packet from host");
            NDcsElement::Echo(packet.GetDecodedText());
            // Each step takes the packet only when the one before could not.
            if (!HandleInitRequest(&packet)) {
                // The job step refuses by throwing, and that is how an upload request (REQ=TRC)
                // reaches HandleUpload. An exception from HandleUpload itself ends the pass in the
                // outer handlers.
                try {
                    HandleJobRequestIfNeeded(&packet);
                } catch (const NUtils::NWException&) {
                    HandleUpload(&packet);
                }
            }
        } catch (const NUtils::NWException& error) {
            Log(NLog::LOG_LEVEL_6, "Pass ended: %s", error.ToString().c_str());
        } catch (const std::exception& error) {
            Log(NLog::LOG_LEVEL_1, "Pass ended: %s", error.what());
        } catch (...) {
            Log(NLog::LOG_LEVEL_1, "Pass ended by an unknown error");
        }
        SleepUnlessStopped(PASS_PAUSE_MS);
    }
}

// Takes two rounds: a first answer, the device's own packet, then a second answer with the request
// number. Every NWException becomes false, be it a different REQ or an exchange that failed
// midway.
bool NDcsConnectionToDevice::HandleInitRequest(NDcsPacket* request)
{
    try {
        if (request->FirstValueOf("REQ") != "INI") {
            throw Error("ERR_INVALID_REQUEST");
        }
        NDcsElement::Echo("Handling INI packet");
        NDcsPacket first;
        AddBack(&first, "ANS=INI");
        AddBack(&first, "STATUS=0");
        SendPacketAndGetAck(&first);

        // A fresh packet keeps records of an earlier initialisation from mixing with the new ones.
        mDevicePacket = std::make_unique<NDcsPacket>();
        GetPacketAndSendAck(mDevicePacket.get());
        if (mDevicePacket->FirstValueOf("ANS") != "INI") {
            throw Error("ERR_INVALID_REQUEST");
        }
        // Without a DEV record the name set before stays in force.
        if (mDevicePacket->findRecord("DEV") != nullptr) {
            SetRequestName(mDevicePacket->FirstValueOf("DEV"));
        }
        // The remainder keeps the number in range: 1234567 gives 34567.
        mRequestId.store(static_cast<int32_t>(mRandom() % REQUEST_ID_RANGE));

        // The number drawn above travels as the second value of DEF: with the device's DEF=ABC and
        // 34567 the record is DEF=ABC;34567.
        NDcsPacket second;
        AddBack(&second, "ANS=INI");
        AddBack(&second, "STATUS=0");
        // A device without a definition of its own gets the request number all the same.
        AddBack(&second, "DEF=" + mDevicePacket->FirstValueOf("DEF") + ";" + std::to_string(mRequestId.load()));
        AddBack(&second, "TRCFMT=1;400;E;B");
        SendPacketAndGetAck(&second);
        return true;
    } catch (const NUtils::NWException& error) {
        Log(NLog::LOG_LEVEL_6, "Not an initialisation: %s", error.ToString().c_str());
        return false;
    }
}

void NDcsConnectionToDevice::HandleJobRequestIfNeeded(NDcsPacket* request)
{
    const NDcsRecord* kind = request->findRecord("REQ");
    if (kind == nullptr) {
        NDcsElement::Echo("Not valid job request packet invalid" + request->GetDecodedText());
        throw Error("ERR_INVALID_ID");
    }
    // A REQ record without values gives an empty text, which ends in the last branch below with
    // request number 0.
    const std::string requested = kind->GetNumValues() > 0 ? kind->GetValue(0)->Get() : std::string();
    if (requested == "EDG" || requested == "FBK") {
        SetRequestName(requested);
        mAnswerWithName.store(true);
    } else if (requested == "TRC") {
        // Thrown before the answer mode or the request number is touched, so an upload leaves both
        // as they were.
        throw Error("ERR_NOT_REQUESTING_JOB");
    } else {
        mRequestId.store(kind->GetNumValues() > 0 ? kind->GetValue(0)->GetInt() : 0);
        mAnswerWithName.store(false);
    }
    const NDcsRecord* jobRecord = request->findRecord("JOB");
    if (jobRecord == nullptr || !jobRecord->HasValue(0)) {
        NDcsElement::Echo("Not valid job record in request packet");
        throw Error("ERR_NOT_REQUESTING_JOB");
    }
    const std::string job = jobRecord->GetValue(0)->Get();
    NDcsElement::Echo("Handling Job Request packet");
    NDcsElement::Echo("Receievd job request for " + job);

    // Only the file lookup uses the name without quotes; a JOB record added to the answer repeats
    // the device's own spelling.
    const std::string name = WithoutQuotes(job);
    std::string file;
    if (NDcsJobFile::IsValidJobNumber(name)) {
        const std::string protectedFile = JobPath(name, true);
        const std::string plainFile = JobPath(name, false);
        // The protected file wins when both exist, so a plain file of the same number is served
        // only without it.
        if (NFileReader::FileExists(protectedFile.c_str())) {
            file = protectedFile;
        } else if (NFileReader::FileExists(plainFile.c_str())) {
            file = plainFile;
        }
    }

    NDcsPacket answer;
    // An invalid job number and a job without a file get the same answer.
    if (file.empty()) {
        AddBack(&answer, ServedAnswerLine());
        AddBack(&answer, "STATUS=1;\"JOB NOT FOUND\"");
    } else {
        answer.ReadPacket(file);
        // The stored file may carry an ANS and a STATUS from when it was written; they make way
        // for those of this request.
        RemoveFirst(&answer, "ANS");
        RemoveFirst(&answer, "STATUS");
        if (answer.findRecord("JOB") == nullptr) {
            AddFront(&answer, "JOB=" + job);
        }
        RemoveIfUnknownMaterial(&answer, "LMATID");
        RemoveIfUnknownMaterial(&answer, "LMATTYPE");
        // Each record goes to the very front, so they are added in reverse: the answer starts with
        // ANS, then STATUS.
        AddFront(&answer, "STATUS=0");
        AddFront(&answer, ServedAnswerLine());
    }
    SendPacketAndGetAck(&answer);
}

// Answers twice, once to accept the request and once with the outcome after the data packet. It
// throws when the request is no upload, and returns true only when the job was stored.
bool NDcsConnectionToDevice::HandleUpload(NDcsPacket* request)
{
    const NDcsRecord* jobRecord = request->findRecord("JOB");
    const std::string requested = request->FirstValueOf("REQ");
    if (requested != "TRC" || jobRecord == nullptr || !jobRecord->HasValue(0) ||
        !NDcsJobFile::IsValidJobNumber(jobRecord->GetValue(0)->Get())) {
        NDcsElement::Echo("Not a valid job upload packet");
        throw Error("ERR_NOT_TRACE_UPLOAD");
    }
    const std::string job = jobRecord->GetValue(0)->Get();
    const auto answerWith = [&](const std::string& status) {
        NDcsPacket answer;
        AddBack(&answer, "ANS=" + requested);
        AddBack(&answer, "JOB=" + job);
        AddBack(&answer, status);
        SendPacketAndGetAck(&answer);
    };
    answerWith("STATUS=0");

    NDcsPacket upload;
    GetPacketAndSendAck(&upload);
    // A protected job is the operator's to change: neither its own file nor the name
    // that would shadow it is written.
    std::string status = "STATUS=0";
    // Checked after the data has been received, so the device learns of the refusal from the
    // closing answer.
    if (NFileReader::FileExists(JobPath(job, true).c_str())) {
        Log(NLog::LOG_LEVEL_1, "Upload of protected job %s refused", job.c_str());
        status = "STATUS=1;\"JOB PROTECTED\"";
    } else {
        try {
            // The folder must be there before the write; a failure of either step is reported to
            // the device as not saved instead of ending the exchange.
            NFolder::CreateFolder(mEnvironment.mJobFolder);
            upload.WritePacket(JobPath(job, false));
        } catch (const NUtils::NWException& error) {
            Log(NLog::LOG_LEVEL_1, "Upload of job %s not stored: %s", job.c_str(), error.ToString().c_str());
            status = "STATUS=1;\"JOB NOT SAVED\"";
        } catch (const std::exception& error) {
            Log(NLog::LOG_LEVEL_1, "Upload of job %s not stored: %s", job.c_str(), error.what());
            status = "STATUS=1;\"JOB NOT SAVED\"";
        }
    }
    answerWith(status);
    return status == "STATUS=0";
}
