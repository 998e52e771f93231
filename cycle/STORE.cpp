/*
 * Takes the current job through number, DBL, file and host link in one pass of ExecuteState, and
 * lets two flags decide what follows. Save, Send and ConnectOnDemand report through mKeepJob and
 * mStoreAgain instead of throwing the errors they catch, so one failed step does not stop the
 * next. The packet is built after both questions and the point normalization, because it is a
 * picture of the job at that moment. GetNextState reads the flags afterwards and so depends on
 * ExecuteState having run.
 */
#include "cycle/STORE.h"

#include "cycle/CLEAR.h"
#include "cycle/CONNECT_TO_HOST.h"
#include "cycle/CycleText.h"
#include "cycle/FINALIZE.h"
#include "cycle/NCycleMachine.h"
#include "cycle/NCycleMessage.h"
#include "cycle/NTracerCycleHostInstance.h"
#include "cycle/NTracerCycleStatus.h"
#include "cycle/STORE_Language.h"
#include "dcs/NDcsConnectionToHost.h"
#include "dcs/NDcsJobFile.h"
#include "dcs/NDcsOptions.h"
#include "dcs/NDcsPacket.h"
#include "job/NTray.h"
#include "machine/NCommPreferences.h"
#include "utils/NFileWriter.h"
#include "utils/NWException.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The keys must match those passed to Text() in Save, Send and ConnectOnDemand.
void STORE_Language::DefineText()
{
    SetText("OVERWRITE_PRO", "Overwrite existing protected job file?");
    SetText("OVERWRITE", "Overwrite existing job file?");
    SetText("JOB_NOT_SAVED", "The job could not be saved. It is kept: save it again or stop.");
    SetText("HOST_NOT_READY", "The host connection is not ready: the job was not sent. It is kept: save it again or "
                              "stop.");
    SetText("JOB_NOT_SENT", "The job could not be sent to the host. It is kept: save it again or stop.");
    SetText("HOST_NOT_REACHED", "The host could not be reached: the job was not sent. It is kept: save it again or "
                                "stop.");
}

namespace NTracerCycleStates {

namespace {

constexpr int JOB_NUMBER_PRESET = 1000;
constexpr double DBL_PRESET = 18.0;
// The format every job file holds.
constexpr int FILE_TRACE_FORMAT = 1;

// The role of a disabled port does not count: both conditions must hold.
bool IsDeviceRole(const NDcsOptions& options)
{
    return options.mPortEnabled.GetValue() && options.mDcsRoleType.GetId() == NDcsOptions::ROLE_DEVICE;
}

} // namespace

STORE::STORE(NTracerCycleStatus* status, NCycleMachine* machine, bool connectIfNeeded,
             NTracerCycleHostInstance* hostInstance)
    : NTracerCycleState(status, machine), NWLanguage(CycleText::ClassOf<STORE_Language>()),
      mConnectIfNeeded(connectIfNeeded), mHostInstance(hostInstance)
{
}

// The instance given to the constructor wins; it is also handed on to the repeat STORE, so both
// passes ask the same one.
NTracerCycleHostInstance* STORE::HostInstance()
{
    return mHostInstance != nullptr ? mHostInstance : NTracerCycleHostInstance::GetInstance();
}

// With a cause, its translated text goes on a second line below the given text; null shows the
// text alone.
void STORE::Tell(const std::string& text, const NUtils::NWException* cause)
{
    NCycleMessage message;
    message.type.SetValue(NCycleMessage::MSG_TYPE_ERROR);
    message.buttons.SetValue(NCycleMessage::MSG_BUTTONS_OK);
    message.text.SetValue(cause == nullptr ? text : text + "\r\n" + cause->GetStringTranslatedForUI());
    SendCycleMessage(message);
}

// Loops until CheckJobNumber accepts the number. A typed number is not returned directly but goes
// round the loop again, so it meets the same check as one that was already in the job.
void STORE::AskForJobNumber()
{
    NJob::NTray& job = *mTracerStatus->mCurrentJob;
    for (;;) {
        const std::string number = job.Number.GetValue();
        if (!number.empty()) {
            // A number from a barcode, a host or a recalled file names the job's file:
            // one that could reach outside "savedJobs/" is refused and asked anew.
            try {
                NDcsJobFile::CheckJobNumber(number);
                return;
            } catch (const NUtils::NWException& error) {
                Tell(error.GetStringTranslatedForUI());
                job.Number.SetValue("");
                continue;
            }
        }
        NCycleMessage message;
        message.type.SetValue(NCycleMessage::MSG_TYPE_INPUT);
        message.buttons.SetValue(NCycleMessage::MSG_BUTTONS_OK);
        message.text.SetValue("Enter Job #");
        message.intValueA.SetValue(JOB_NUMBER_PRESET);
        message.intValueA.SetVisible(true);
        SendCycleMessage(message);
        // Without a valid value the field's default text is parsed. atoi gives 0 for text that
        // does not begin with a number, so the job number would then be "0".
        const int entered = message.intValueA.IsValid() ? message.intValueA.GetValue()
                                                        : std::atoi(message.intValueA.GetDefaultToString().c_str());
        job.Number.SetValue(std::to_string(entered));
    }
}

// A DBL of 0.0 means not known yet. Unlike the job number, the answer is taken as entered, without
// a check or a second question.
void STORE::AskForDbl()
{
    NJob::NTray& job = *mTracerStatus->mCurrentJob;
    if (job.Frame.DBL.GetValue() != 0.0) {
        return;
    }
    NCycleMessage message;
    message.type.SetValue(NCycleMessage::MSG_TYPE_INPUT);
    message.buttons.SetValue(NCycleMessage::MSG_BUTTONS_OK);
    message.text.SetValue("Enter DBL ");
    message.doubleValueA.SetValue(DBL_PRESET);
    message.doubleValueA.SetVisible(true);
    SendCycleMessage(message);
    job.Frame.DBL.SetValue(message.doubleValueA.GetValue());
}

// A failed write sets mKeepJob and returns normally, so the job is still offered to the host links
// afterwards.
void STORE::Save(const NDcsPacket& packet, const std::string& number)
{
    const std::string plain = NDcsJobFile::GetPath(number, false);
    const std::string protectedFile = NDcsJobFile::GetPath(number, true);
    const bool plainExists = NFileWriter::FileExists(plain);
    const bool protectedExists = NFileWriter::FileExists(protectedFile);

    NCommPreferences* ports = mMachine->GetCommPreferences();
    // A device link suppresses the overwrite question. This also covers the repeat STORE after an
    // on-demand connect, which finds the file the first pass has just written.
    const bool deviceLink = ports != nullptr && (IsDeviceRole(ports->mSerial) || IsDeviceRole(ports->mEthernet));
    if ((plainExists || protectedExists) && mMachine->IsOverwriteWarning() && !deviceLink) {
        NCycleMessage question;
        question.type.SetValue(NCycleMessage::MSG_TYPE_INPUT);
        question.buttons.SetValue(NCycleMessage::MSG_BUTTONS_YES_NO);
        question.text.SetValue(Text(protectedExists ? "OVERWRITE_PRO" : "OVERWRITE"));
        SendCycleMessage(question);
        ShowScreen(SCREEN_JOB);
        // Refusing leaves the old files alone but does not set mKeepJob: sending goes on, and the
        // job can still be cleared. A response other than RES_NO goes on to the write.
        if (question.responseId.GetValue() == NCycleMessage::RES_NO) {
            return;
        }
    }
    try {
        // The new file takes the old one's place in one step; only then does the
        // protected copy go, so that a write that fails loses neither.
        packet.WritePacket(plain);
        // The result is ignored because there is often no protected copy to remove.
        std::remove(protectedFile.c_str());
    } catch (const NUtils::NWException& error) {
        std::printf("Job %s not saved: %s\n", number.c_str(), error.ToString().c_str());
        mKeepJob = true;
        Tell(Text("JOB_NOT_SAVED"), &error);
    }
}

// Handles one link. A disabled port is passed over without a message and without keeping the job;
// an enabled port that is not ready keeps it.
void STORE::Send(NDcsPacket& packet, const std::string& number, std::shared_ptr<NDcsConnection>& slot,
                 NDcsOptions& options)
{
    const std::shared_ptr<NDcsConnectionToHost> link = CONNECT_TO_HOST::LoadLink(slot);
    if (!link || !link->IsReady() || !options.mPortEnabled.GetValue()) {
        std::printf("host connection not ready \n");
        if (options.mPortEnabled.GetValue()) {
            // The link has dropped: the page stops showing a connected host, and the
            // job waits for the operator.
            options.UpdateConnectionStatus(false);
            mKeepJob = true;
            Tell(Text("HOST_NOT_READY"));
        }
        return;
    }
    std::printf("Transfer job packet\n");
    const int agreed = link->GetTraceFormat();
    try {
        // The packet goes out as built when the port is set to format 1, or when the agreed format
        // is 1 or -1. With another port setting and an agreed format of 4, say, the job is parsed
        // anew in format 4.
        if (options.mTrcfmt.GetId() == FILE_TRACE_FORMAT || agreed == -1 || agreed == FILE_TRACE_FORMAT) {
            link->SendJobPacket(number, &packet);
        } else {
            NDcsPacket converted;
            // The format must be set before Parse, as for the file's packet. The file's packet
            // itself stays unchanged, since a second link may still need it.
            converted.SetTraceFormat(agreed);
            converted.Parse(*mTracerStatus->mCurrentJob, true);
            link->SendJobPacket(number, &converted);
        }
    } catch (const NUtils::NWException& error) {
        std::printf("Job %s not sent: %s\n", number.c_str(), error.ToString().c_str());
        // A send can fail on a link that is still up; the connection display changes only when the
        // link is no longer ready.
        if (!link->IsReady()) {
            options.UpdateConnectionStatus(false);
        }
        mKeepJob = true;
        Tell(Text("JOB_NOT_SENT"), &error);
    }
}

// In the host role the link is merely requested and neither flag changes. In the device role the
// connection is tried here, and its outcome sets mStoreAgain or mKeepJob.
void STORE::ConnectOnDemand(NDcsOptions& options, int hostRequest)
{
    if (!options.mPortEnabled.GetValue()) {
        return;
    }
    const int role = options.mDcsRoleType.GetId();
    if (role == NDcsOptions::ROLE_HOST) {
        HostInstance()->Request(static_cast<NTracerCycleHostInstance::REQUEST>(hostRequest));
        return;
    }
    if (role != NDcsOptions::ROLE_DEVICE) {
        return;
    }
    CONNECT_TO_HOST connect(mTracerStatus, mMachine, nullptr, &options);
    connect.SetMessage(mMessage);
    connect.SetLogSource(mLogSource);
    try {
        if (connect.ConnectToHost()) {
            mStoreAgain = true;
            return;
        }
    } catch (const NUtils::NWException& error) {
        std::printf("Connect to host failed: %s\n", error.ToString().c_str());
    }
    // Reached both when ConnectToHost returns false and when it throws.
    mKeepJob = true;
    Tell(Text("HOST_NOT_REACHED"));
}

void STORE::ExecuteState()
{
    NJob::NTray& job = *mTracerStatus->mCurrentJob;
    std::printf("Job ? %s\n", job.Number.GetValue().c_str());
    AskForJobNumber();
    AskForDbl();
    // Must come before Parse, so that the file and the host get outlines whose first point is at
    // angle 0.
    job.Frame.RightEye.EdgeTrace.NormalizePointsSoAngle0First();
    job.Frame.LeftEye.EdgeTrace.NormalizePointsSoAngle0First();

    NDcsPacket packet;
    packet.SetTraceFormat(FILE_TRACE_FORMAT);
    packet.Parse(job, true);
    const std::string number = job.Number.GetValue();
    std::printf("Save Or Store Job %s\n", number.c_str());
    Save(packet, number);

    NCommPreferences* ports = mMachine->GetCommPreferences();
    if (ports != nullptr) {
        std::shared_ptr<NDcsConnection>& serial = mTracerStatus->mSerialHostConnection;
        std::shared_ptr<NDcsConnection>& ethernet = mTracerStatus->mEthernetHostConnection;
        // Both slots are read before anything is sent. A link that drops during Send therefore
        // still counts as held and does not start an on-demand connect.
        const bool serialHeld = CONNECT_TO_HOST::LoadLink(serial) != nullptr;
        const bool ethernetHeld = CONNECT_TO_HOST::LoadLink(ethernet) != nullptr;
        if (serialHeld) {
            Send(packet, number, serial, ports->mSerial);
        }
        if (ethernetHeld) {
            Send(packet, number, ethernet, ports->mEthernet);
        }
        if (!serialHeld && !ethernetHeld) {
            std::printf("no host connection \n");
            if (mConnectIfNeeded) {
                ConnectOnDemand(ports->mSerial, NTracerCycleHostInstance::BUILD_SERIAL_LINK);
                ConnectOnDemand(ports->mEthernet, NTracerCycleHostInstance::START_DISCOVERY);
            }
        }
    }

    ShowScreen(SCREEN_JOB);
    // Clearing here would lose the job that the repeat STORE or FINALIZE still needs.
    if (!mStoreAgain && !mKeepJob) {
        job.ClearData(false);
        mTracerStatus->mCurrentEye.SetValue(NTracerCycleStatus::EYE_RIGHT);
    }
}

// mStoreAgain is tested first: if one port connected and the other failed, the job is stored again
// rather than sent to FINALIZE. The repeat passes false for connectIfNeeded, so it cannot connect
// and repeat once more.
std::unique_ptr<NCycleState> STORE::GetNextState(NCycleCommand* command)
{
    (void)command;
    if (mStoreAgain) {
        return std::make_unique<STORE>(mTracerStatus, mMachine, false, mHostInstance);
    }
    if (mKeepJob) {
        return std::make_unique<FINALIZE>(mTracerStatus, mMachine, false);
    }
    return std::make_unique<CLEAR>(mTracerStatus, mMachine);
}

} // namespace NTracerCycleStates
