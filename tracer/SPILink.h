#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

class NBoardLink;

// One entry of the board's command table.
struct SPI_CMD {
    uint32_t Command;
    uint16_t WriteLength;
    uint16_t ReadLength;
};
static_assert(sizeof(SPI_CMD) == 8, "a command table entry is 8 bytes");

extern const std::array<SPI_CMD, 256> SPI_Cmds;
extern const std::array<uint64_t, 256> SPI_Cmds_Offsets;

// The longest transfer is 37 bytes (the cycle-test blocks).
constexpr size_t SPI_BUFFER_SIZE = 40;
extern uint8_t tx_buffer[SPI_BUFFER_SIZE];
extern uint8_t rx_buffer[SPI_BUFFER_SIZE];

extern uint32_t SPIReadReturn;
extern uint32_t MotionSMState;
// The core's error code (0 none): written by the worker, read by the cycle states.
extern std::atomic<int32_t> Error;
extern int32_t gEncoderData[4];
// The last live bevel reading: written by the worker, read by the calibration states.
extern std::atomic<int32_t> gLiveBevel;
extern uint8_t gLensSwitch;
extern uint8_t gRightSwitch;
extern uint8_t gLeftSwitch;

// Set by every failed transfer or missing reply until the next state read-out has
// turned it into `Error`, so that a lost reply is never taken for a fresh one.
extern uint8_t gLinkFault;

// The core's own error codes beside the board's.
constexpr int32_t ERROR_RADIAL_CHANGE = 40;
constexpr int32_t ERROR_Z_EXTENSION = 41;
constexpr int32_t ERROR_STYLUS_DROPOUT = 53;
constexpr int32_t ERROR_INSUFFICIENT_DATA = 54;
constexpr int32_t ERROR_WRONG_PATTERN = 57;
constexpr int32_t ERROR_WRONG_TEMPLATE = 88;
constexpr int32_t ERROR_DATA_BUMP = 91;
// No reply from the board: a write that failed, a reply that never came or a read
// that failed.
constexpr int32_t ERROR_BOARD_LINK = 250;
// The board did not reach the state the core waited for in time.
constexpr int32_t ERROR_BOARD_TIMEOUT = 251;

// Motion states the core acts on.
constexpr uint32_t MOTION_TRACING = 1;
constexpr uint32_t MOTION_IDLE = 3;

// The board link in use: installed by the caller (the simulated board, or the
// instrument's spidev link, which is created on first use when nothing is installed).
void SPI_InstallBoardLink(std::shared_ptr<NBoardLink> link);
std::shared_ptr<NBoardLink> SPI_GetBoardLink();
bool SPI_OpenLink();
void SPI_CloseLink();
uint64_t SPI_GetTickMs();

// The transfer procedure in its three forms.
// Command form: a read command's reply is clocked out and discarded; 0 or -1.
int SPI_ReadOrWrite(const SPI_CMD& entry, const uint8_t* data);
// Status form: the reply of the entry's read length lands in `SPIReadReturn`.
int SPI_ReadOrWrite(const SPI_CMD& entry);
// Buffer form: the reply lands in `buffer`; a length of 0 means the entry's length.
int SPI_ReadOrWrite(const SPI_CMD& entry, void* buffer, uint16_t length);

int SPI_WriteCommandWithData(const SPI_CMD& entry, const uint8_t* data);
int SPI_WriteCommandWithNoData(const SPI_CMD& entry);

// Reads command 156 and gives the step-machine state to go to next.
uint16_t MachineStateAndError(uint16_t currentState, bool stopRequested, uint8_t traceType);
void DisplayError(FILE* debugFile);
std::string ErrorText(int32_t code);
uint8_t ReadEncoderData();

void ResetSPILink();
