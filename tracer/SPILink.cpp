/*
 * Sends commands to the controller board and turns its answers into the core's global state. A
 * table gives each command its code and lengths, and the three SPI_ReadOrWrite forms pass an entry
 * to one transfer routine: drain old edges, write, wait for the reply edge, read. A failure raises
 * gLinkFault and Error, which MachineStateAndError later turns into the next step. The transfers
 * share tx_buffer without a lock, so two must not run at once.
 */
#include "tracer/SPILink.h"

#include "tracer/NSpidevBoardLink.h"
#include "tracer/TracerOutput.h"
#include "utils/NProcessState.h"

#include <array>
#include <cstring>

namespace {

// Counts the data bytes after the command byte: 127 gives 3, so 4 bytes go out. Indexes not named
// here carry no data.
constexpr uint16_t WriteLengthOf(unsigned index)
{
    if ((index >= 8 && index <= 15) || index == 36 || index == 66 || index == 67 || index == 72 || index == 73) {
        return 1;
    }
    if (index == 50 || index == 51 || (index >= 80 && index <= 82)) {
        return 2;
    }
    if (index == 127) {
        return 3;
    }
    if ((index >= 20 && index <= 23) || index == 26 || index == 27) {
        return 4;
    }
    switch (index) {
    case 116: return 5;
    case 109: case 121: return 6;
    case 123: return 7;
    case 111: return 9;
    case 104: case 113: return 10;
    case 107: case 108: case 110: case 119: case 120: case 122: case 125: case 126: return 12;
    default: return 0;
    }
}

constexpr uint16_t ReadLengthOf(unsigned index)
{
    // Commands below 128 have no reply at all. Of the others, 156 gives 2, 192 gives 1, 194 to 251
    // give 0, and those not singled out give 4.
    if (index < 128) {
        return 0;
    }
    switch (index) {
    case 138: case 146: case 155: case 157: case 158: case 169: case 181: case 185: case 189: case 192:
        return 1;
    case 143: case 150: case 156: case 159: case 255:
        return 2;
    case 139: case 145: case 147: case 149: case 151: case 154: case 170: case 171: case 182: case 183:
    case 186: case 187: case 190: case 191:
        return 0;
    default:
        break;
    }
    if (index >= 194 && index <= 251) {
        return 0;
    }
    return 4;
}

constexpr std::array<SPI_CMD, 256> BuildCommandTable()
{
    std::array<SPI_CMD, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        table[i] = SPI_CMD{i, WriteLengthOf(i), ReadLengthOf(i)};
    }
    // The board knows this command under 200.
    table[210].Command = 200;
    return table;
}

constexpr std::array<uint64_t, 256> BuildOffsetTable()
{
    std::array<uint64_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        // Byte offsets into the command table: entry 210 lies at 210 * 8 = 1680.
        table[i] = static_cast<uint64_t>(i) * sizeof(SPI_CMD);
    }
    return table;
}

// A line that never stops firing must not keep a transfer in its drain.
constexpr int kMaxDrainRounds = 64;
constexpr uint32_t kDrainWaitUs = 1;
// Both waits are in microseconds: a reply may take 100 ms, while draining hardly waits at all.
constexpr uint32_t kReplyWaitUs = 100000;

std::shared_ptr<NBoardLink> gBoardLink;

void ReportLinkFault()
{
    // The flag is raised on every failure, but an error already set is kept, as it may be the
    // cause of this one.
    gLinkFault = 1;
    if (Error == 0) {
        Error = ERROR_BOARD_LINK;
    }
}

// An edge left from an earlier command would be taken for the reply to the next one, so queued
// edges are read away until a wait times out.
void DrainStaleEdges(NBoardLink& link)
{
    for (int round = 0; round < kMaxDrainRounds; ++round) {
        const NBoardLink::EdgeWait wait = link.WaitForEdge(kDrainWaitUs);
        if (wait == NBoardLink::EdgeWait::TIMEOUT) {
            return;
        }
        if (wait == NBoardLink::EdgeWait::FAILURE) {
            CorePrint("Event Wait Error\n");
            return;
        }
        if (link.ReadEdgeEvents(8) < 0) {
            return;
        }
    }
}

// The one transfer procedure; `reply` null discards the reply.
int Transfer(const SPI_CMD& entry, const uint8_t* data, uint8_t* reply, uint16_t readLength)
{
    // The reference stays valid through gBoardLink's share, so the link must not be replaced
    // during a transfer.
    NBoardLink& link = *SPI_GetBoardLink();
    DrainStaleEdges(link);

    tx_buffer[0] = static_cast<uint8_t>(entry.Command & 0xFFU);
    // Byte 0 holds the command, which leaves at most 39 of the 40 bytes for data.
    const size_t writeLength = entry.WriteLength < SPI_BUFFER_SIZE ? entry.WriteLength : SPI_BUFFER_SIZE - 1;
    if (writeLength != 0 && data != nullptr) {
        std::memcpy(tx_buffer + 1, data, writeLength);
    }
    if (!link.Write(tx_buffer, writeLength + 1)) {
        ReportLinkFault();
        return -1;
    }
    // The test uses the code sent, not the table index: entry 210 sends 200 and so still waits for
    // a reply.
    if (tx_buffer[0] <= 127) {
        return 0;
    }

    const NBoardLink::EdgeWait wait = link.WaitForEdge(kReplyWaitUs);
    if (wait != NBoardLink::EdgeWait::EVENT) {
        CorePrint(wait == NBoardLink::EdgeWait::TIMEOUT ? "SPI Read Timeout\n" : "SPI Read Interrupt failure\n");
        ReportLinkFault();
        return -1;
    }
    // Takes the edge just seen out of the queue, so that it does not count for a later command.
    link.ReadEdgeEvents(1);

    // Such a command, 139 for example, still waited for its edge; the edge alone is the answer.
    if (readLength == 0) {
        return 0;
    }
    // SPI shifts out a byte for each one it takes in, so tx_buffer is clocked out again and
    // readLength must not exceed its size.
    if (!link.Read(tx_buffer, reply, readLength)) {
        ReportLinkFault();
        return -1;
    }
    return 0;
}

} // namespace

const std::array<SPI_CMD, 256> SPI_Cmds = BuildCommandTable();
const std::array<uint64_t, 256> SPI_Cmds_Offsets = BuildOffsetTable();

uint8_t tx_buffer[SPI_BUFFER_SIZE];
uint8_t rx_buffer[SPI_BUFFER_SIZE];
uint32_t SPIReadReturn = 0;
uint32_t MotionSMState = 0;
std::atomic<int32_t> Error{0};
int32_t gEncoderData[4] = {0, 0, 0, 0};
std::atomic<int32_t> gLiveBevel{0};
uint8_t gLensSwitch = 0;
uint8_t gRightSwitch = 0;
uint8_t gLeftSwitch = 0;
uint8_t gLinkFault = 0;

void SPI_InstallBoardLink(std::shared_ptr<NBoardLink> link)
{
    gBoardLink = std::move(link);
}

std::shared_ptr<NBoardLink> SPI_GetBoardLink()
{
    if (!gBoardLink) {
        gBoardLink = std::make_shared<NSpidevBoardLink>();
    }
    return gBoardLink;
}

bool SPI_OpenLink()
{
    return SPI_GetBoardLink()->Open();
}

void SPI_CloseLink()
{
    // Tests the pointer directly, because SPI_GetBoardLink would create a link just to close it.
    if (gBoardLink) {
        gBoardLink->Close();
    }
}

uint64_t SPI_GetTickMs()
{
    return SPI_GetBoardLink()->GetTickMs();
}

int SPI_ReadOrWrite(const SPI_CMD& entry, const uint8_t* data)
{
    return Transfer(entry, data, nullptr, entry.ReadLength);
}

int SPI_ReadOrWrite(const SPI_CMD& entry)
{
    uint8_t reply[4] = {0, 0, 0, 0};
    // The status is one 32-bit value, so at most 4 bytes are taken; shorter replies leave the
    // remaining bytes zero.
    const uint16_t length = entry.ReadLength < 4 ? entry.ReadLength : 4;
    const int result = Transfer(entry, nullptr, reply, length);
    // After a failure SPIReadReturn keeps its old value, so callers must check the result before
    // using it.
    if (result == 0 && length != 0) {
        uint32_t value = 0;
        std::memcpy(&value, reply, length);
        SPIReadReturn = value;
    }
    return result;
}

int SPI_ReadOrWrite(const SPI_CMD& entry, void* buffer, uint16_t length)
{
    // A length given here overrides the table: ReadEncoderData asks for 16 bytes where entry 128
    // says 4. The caller's buffer must hold that many.
    const uint16_t wanted = length != 0 ? length : entry.ReadLength;
    uint8_t reply[SPI_BUFFER_SIZE];
    if (wanted > sizeof(reply)) {
        ReportLinkFault();
        return -1;
    }
    const int result = Transfer(entry, nullptr, reply, wanted);
    // The reply passes through a local array, so a failed transfer leaves the caller's buffer
    // untouched.
    if (result == 0 && wanted != 0) {
        std::memcpy(buffer, reply, wanted);
    }
    return result;
}

int SPI_WriteCommandWithData(const SPI_CMD& entry, const uint8_t* data)
{
    return SPI_ReadOrWrite(entry, data);
}

int SPI_WriteCommandWithNoData(const SPI_CMD& entry)
{
    return SPI_ReadOrWrite(entry, static_cast<const uint8_t*>(nullptr));
}

namespace {

void CloseDebugFileWith(const char* text)
{
    if (gTraceDebugFile == nullptr || !gWriteTempDebugFiles) {
        return;
    }
    if (text != nullptr) {
        std::fputs(text, gTraceDebugFile);
    }
    std::fflush(gTraceDebugFile);
    std::fclose(gTraceDebugFile);
    // Cleared so that a later call returns at once instead of closing the file twice.
    gTraceDebugFile = nullptr;
}

} // namespace

uint16_t MachineStateAndError(uint16_t currentState, bool stopRequested, uint8_t traceType)
{
    const int result = SPI_ReadOrWrite(SPI_Cmds[156]);
    // A fault left by any earlier transfer counts too, even if this read-out succeeded.
    if (result == 0 && gLinkFault == 0) {
        // Reply bytes 03 05 read as 0x0503 on a little-endian machine: motion state 3, error 5.
        MotionSMState = SPIReadReturn & 0x0FU;
        Error = static_cast<int32_t>((SPIReadReturn >> 8) & 0xFFU);
    } else {
        // The state is unknown: never go on as if the board had answered.
        gLinkFault = 0;
        if (Error == 0) {
            Error = ERROR_BOARD_LINK;
        }
    }
    // A stop by the user wins over an error and leads to state 100.
    if (stopRequested) {
        CloseDebugFileWith("Trace Stopped by user.\n");
        return 100;
    }
    if (Error == 0) {
        return currentState;
    }
    // An error leads to state 15 during a trace and to state 7 otherwise. Once there, the state
    // stays and the debug file is not handled again.
    const uint16_t next = traceType != 0 ? 15 : 7;
    if (next != currentState) {
        CloseDebugFileWith(traceType != 0 ? "Trace Stopped due to error.\n" : nullptr);
    }
    return next;
}

std::string ErrorText(int32_t code)
{
    switch (code) {
    case 4: return "Trace eye not part of Trace Object.\n";
    case 40: return "Radial change limit exceeded.\n";
    case 41: return "Z extension limit exceeded.\n";
    case 51: return "User stopped trace. Verify stylus is retracted.\n";
    case 52: return "Problem moving between eyes.\n";
    case 53: return "Stylus dropout detected.\n";
    case 54: return "Insufficient data collected.\n";
    case 55: return "No frame detected.\n";
    case 56: return "No pattern/lens detected.\n";
    case 57: return "Wrong pattern or bad orientation.\n";
    case 86: return "Using default setup values.\n";
    case 88: return "Wrong calibration template.\n";
    case 90: return "Rotation fault - trace aborted.\n";
    case 91: return "Data bump at start of trace.\n";
    case 92: return "Recalibrate if biases changed.\n";
    case 98: return "Stylus not positioned properly.\n";
    case ERROR_BOARD_LINK: return "No reply from the controller board.\n";
    case ERROR_BOARD_TIMEOUT: return "Controller board timed out.\n";
    default: break;
    }
    char text[40];
    // Only the low byte is shown: an unlisted code 7 prints as 7, 300 as 44.
    std::snprintf(text, sizeof(text), "Error %d Not Defined.\n", code & 0xFF);
    return text;
}

void DisplayError(FILE* debugFile)
{
    if (Error == 0) {
        return;
    }
    // Copied once, so that the file and the console name the same error even if another thread
    // changes it meanwhile.
    const int32_t code = Error;
    SPI_WriteCommandWithNoData(SPI_Cmds[30]);
    const std::string text = ErrorText(code);
    if (debugFile != nullptr && gWriteTempDebugFiles) {
        std::fprintf(debugFile, "\n%s", text.c_str());
    }
    CorePrint("\n%s", text.c_str());
}

uint8_t ReadEncoderData()
{
    // Read into a local array first, so that a failed read keeps the last good readings.
    int32_t encoders[4];
    if (SPI_ReadOrWrite(SPI_Cmds[128], encoders, 16) == 0) {
        std::memcpy(gEncoderData, encoders, sizeof(encoders));
    }
    gLiveBevel = gEncoderData[3];
    uint8_t switches = 0;
    if (SPI_ReadOrWrite(SPI_Cmds[192], &switches, 1) == 0) {
        // One bit for each switch: 0x05 means lens on, right off, left on. On failure all three
        // keep their last values, and so does the result.
        gLensSwitch = switches & 0x01U;
        gRightSwitch = (switches >> 1) & 0x01U;
        gLeftSwitch = (switches >> 2) & 0x01U;
    }
    return gLeftSwitch;
}

void ResetSPILink()
{
    if (gBoardLink) {
        gBoardLink->Close();
    }
    // Dropping the link means the next use creates the spidev link, unless another is installed
    // first.
    gBoardLink.reset();
    std::memset(tx_buffer, 0, sizeof(tx_buffer));
    std::memset(rx_buffer, 0, sizeof(rx_buffer));
    SPIReadReturn = 0;
    MotionSMState = 0;
    Error = 0;
    std::memset(gEncoderData, 0, sizeof(gEncoderData));
    gLiveBevel = 0;
    gLensSwitch = gRightSwitch = gLeftSwitch = 0;
    gLinkFault = 0;
}

namespace {
// One part of the tracer core's reset, in the order of TracerCore_Reset.
const NProcessState::Registrar gBoardLinkState(NProcessState::TRACER, 11, "tracer core: board link", &ResetSPILink);
} // namespace
