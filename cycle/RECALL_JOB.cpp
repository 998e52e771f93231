/*
 * Checks a stored job's path, reads the file into the current tray and passes the job on to
 * FINALIZE. Both checks come before the tray is cleared, so a refused recall leaves the present
 * job as it was. The member mLoaded carries the outcome from ExecuteState to GetNextState.
 */
#include "cycle/RECALL_JOB.h"

#include "cycle/CycleText.h"
#include "cycle/DOWNLOAD_JOB_Language.h"
#include "cycle/FINALIZE.h"
#include "cycle/NCycleMessage.h"
#include "cycle/NTracerCycleStatus.h"
#include "cycle/READY.h"
#include "cycle/RECALL_JOB_Language.h"
#include "dcs/NDcsJobFile.h"
#include "dcs/NDcsPacket.h"
#include "job/NTray.h"
#include "utils/NFileReader.h"
#include "utils/NFolder.h"

#include <cstdio>

// This table stays empty because Refuse takes its texts from the download state's table.
void RECALL_JOB_Language::DefineText() {}

namespace NTracerCycleStates {

RECALL_JOB::RECALL_JOB(NTracerCycleStatus* status, NCycleMachine* machine, std::string path)
    : NTracerCycleState(status, machine), NWLanguage(CycleText::ClassOf<RECALL_JOB_Language>()),
      mPath(std::move(path))
{
}

bool RECALL_JOB::IsRecallablePath(const std::string& path)
{
    return NDcsJobFile::IsJobFileIn(path, NDcsJobFile::mJobFolder) || NDcsJobFile::IsJobFileIn(path, LOCAL_JOB_FOLDER);
}

// The key must exist in the download table, not in this state's own.
void RECALL_JOB::Refuse(const char* key)
{
    // The host-status texts of the download state say what became of the request.
    const NUtils::NWLanguage texts(CycleText::ClassOf<DOWNLOAD_JOB_Language>());
    NCycleMessage message;
    message.type.SetValue(NCycleMessage::MSG_TYPE_ERROR);
    message.buttons.SetValue(NCycleMessage::MSG_BUTTONS_OK);
    message.text.SetValue(texts.GetTranslatedText(key).ToString());
    SendCycleMessage(message);
}

void RECALL_JOB::ExecuteState()
{
    ShowScreen(SCREEN_JOB);
    if (!IsRecallablePath(mPath)) {
        std::printf("Recall Job %s refused: not a job file of the job folders\n", mPath.c_str());
        Refuse("INVALID_JOB_ID");
        return;
    }
    if (!NFileReader::FileExists(NFolder::NormalisePath(mPath).c_str())) {
        // Deleted after it was listed: an empty job would pose as the recalled one.
        std::printf("Recall Job %s not found\n", mPath.c_str());
        Refuse("JOB_NOT_FOUND");
        return;
    }
    NJob::NTray& job = *mTracerStatus->mCurrentJob;
    // The old job's data goes first, so that it does not mix with what the file brings.
    job.ClearData(false);
    NDcsPacket packet;
    packet.ReadPacket(mPath);
    std::printf("Recall Job %s\n", mPath.c_str());
    packet.Parse(&job);
    job.JobDataReady.SetValue(true);
    // Set last: each early return above leaves it false, and the cycle goes back to READY instead
    // of finalizing.
    mLoaded = true;
}

std::unique_ptr<NCycleState> RECALL_JOB::GetNextState(NCycleCommand* command)
{
    (void)command;
    if (!mLoaded) {
        return std::make_unique<READY>(mTracerStatus, mMachine, true);
    }
    return std::make_unique<FINALIZE>(mTracerStatus, mMachine, false);
}

// An error in loading skips FINALIZE, so a job that was read only in part is not offered for
// saving.
std::unique_ptr<NCycleState> RECALL_JOB::HandleError(std::string text)
{
    (void)text;
    EnableMenu();
    return std::make_unique<READY>(mTracerStatus, mMachine, true);
}

} // namespace NTracerCycleStates
