/*
 * Fills the table of texts for a host's answers to a job request and implements a state that
 * passes straight on to READY. ExecuteState does nothing, so the cycle asks GetNextState at once
 * and has its successor on the first call, whatever command is pending. An error takes the other
 * way, through HandleError, which also ends in READY but passes true instead of false and enables
 * the menu first.
 */
#include "cycle/DOWNLOAD_JOB.h"

#include "cycle/CycleText.h"
#include "cycle/DOWNLOAD_JOB_Language.h"
#include "cycle/READY.h"

void DOWNLOAD_JOB_Language::DefineText()
{
    SetText("JOB_NOT_FOUND", "Job not found.");
    // The escape is the typographic apostrophe, which keeps this source line plain ASCII.
    SetText("CANT_STORE_DATA", "Can\u2019t store data; job is protected.");
    SetText("GENERAL_ERROR", "General error, defined by the host or the device; see the description.");
    SetText("CANNOT_PROCESS_JOB", "The host has the job's data, but it is not suitable for the requesting device.");
    SetText("NEED_INITIALIZATION", "The host has been restarted since the last initialization; initialize again.");
    SetText("INVALID_JOB_ID", "Invalid job ID.");
    SetText("MISSING_RECORD", "A required record is missing; see the description for its label.");
    SetText("HOST_ERROR", "Internal error of the host.");
    SetText("INCOMPATIBLE_DEVICE_HOST", "Incompatible device / host");
    SetText("OUT_OF_RANGE", "A record value is out of range; see the description.");
    SetText("RECEIVER_IS_BUSY", "Receiver is busy, temporarily unable to fulfill the request.");
    SetText("OUT_OF_SYNC", "Packet out of sequence; both sides end the session.");
    SetText("INVALID_INITIALIZATION", "The initialization packet is not valid.");
    SetText("AUTO_FORMAT_NOT_SUPPORTED", "The host supports preset initialization only.");
    SetText("INITIALIZATION_NOT_SUPPORTED", "The host does not support initialization.");
    SetText("INVALID_REQUEST", "The request type is not recognized.");
    SetText("UNSUPPORTED_TRACING_FORMAT", "The tracing format is not supported by the host.");
    SetText("FORMAT_ERROR", "The packet data cannot be parsed.");
    SetText("PROCESS_FAILED", "The last process for this job did not finish successfully.");
    SetText("INVALID_TOKEN", "The token value is not accepted.");
    SetText("SUBSCRIPTION_INVALID", "The subscription has expired or its prepaid uses are exhausted.");
    SetText("ANOMALOUS_DEVICE_STATE_WARNING", "Warning: the device may be in a problem condition.");
    SetText("ANOMALOUS_DEVICE_STATE_ERROR", "Error: the device is in a non-functional state.");
    SetText("RIGHT_LENS_TRACE_INVALID", "The provided trace data for the right lens is invalid");
    SetText("LEFT_LENS_TRACE_INVALID", "The provided trace data for the left lens is invalid");
    SetText("RIGHT_LENS_SHELF_INVALID", "The provided trace data for the Right Lens Shelf is invalid");
    // The left text names the right shelf, as the delivered table does.
    SetText("LEFT_LENS_SHELF_INVALID", "The provided trace data for the Right Lens Shelf is invalid");
    // The two literals are joined into one text, so the blank at the end of the first keeps "with"
    // and "the" apart.
    SetText("LENS_DRILL_ERROR", "The Drill Records for this job were not all Valid, would you like to continue with "
                                "the invalid feature(s) disabled?");
}

namespace NTracerCycleStates {

// The identifier comes in by value and is moved into a const member, so it cannot change while the
// state lives.
DOWNLOAD_JOB::DOWNLOAD_JOB(NTracerCycleStatus* status, NCycleMachine* machine, std::string jobId)
    : NTracerCycleState(status, machine), NWLanguage(CycleText::ClassOf<DOWNLOAD_JOB_Language>()),
      mJobId(std::move(jobId))
{
}

std::unique_ptr<NCycleState> DOWNLOAD_JOB::GetNextState(NCycleCommand* command)
{
    (void)command;
    // The command is neither read nor taken here, so a pending one is left for the next state.
    return std::make_unique<READY>(mTracerStatus, mMachine, false);
}

std::unique_ptr<NCycleState> DOWNLOAD_JOB::HandleError(std::string text)
{
    (void)text;
    // Done here because a state that failed is left through this method and not through
    // GetNextState.
    EnableMenu();
    return std::make_unique<READY>(mTracerStatus, mMachine, true);
}

} // namespace NTracerCycleStates
