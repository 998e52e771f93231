/*
 * Checks the SPI command layer against a simulated board that logs the commands it receives and
 * any wrong lengths, and once against device paths that do not exist. Results arrive in globals
 * such as SPIReadReturn, Error and MotionSMState, so some tests preset one to show whether it is
 * overwritten. Tests that use the simulated core open its board before they send a command.
 */
#include "tests/tracer/TracerTestSupport.h"

#include "tracer/NSpidevBoardLink.h"
#include "tracer/SPILink.h"
#include "tracer/TracerOutput.h"
#include "tracer/TracerRecords.h"
#include "utils/NProcessState.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>

using TracerTest::CapturedOutput;
using TracerTest::CoreOnSimulatedBoard;

namespace {

// Both ends are included; the set is empty if from is greater than to.
std::set<int> Range(int from, int to)
{
    std::set<int> values;
    for (int i = from; i <= to; ++i) {
        values.insert(i);
    }
    return values;
}

TEST(SPILink, CommandTableHoldsTheWriteAndReadLengths)
{
    // Keyed by length, with the commands that have it. A command in none of the sets is expected
    // to have length 0.
    std::map<int, std::set<int>> writes = {{1, {8, 9, 10, 11, 12, 13, 14, 15, 36, 66, 67, 72, 73}},
                                           {2, {50, 51, 80, 81, 82}},
                                           {3, {127}},
                                           {4, {20, 21, 22, 23, 26, 27}},
                                           {5, {116}},
                                           {6, {109, 121}},
                                           {7, {123}},
                                           {9, {111}},
                                           {10, {104, 113}},
                                           {12, {107, 108, 110, 119, 120, 122, 125, 126}}};
    std::map<int, std::set<int>> reads = {
        {1, {138, 146, 155, 157, 158, 169, 181, 185, 189, 192}},
        {2, {143, 150, 156, 159, 255}},
        {4, {}}};
    for (int c : Range(128, 137)) reads[4].insert(c);
    for (int c : {140, 141, 142, 144, 148, 152, 153, 184, 188, 193, 252, 253, 254}) reads[4].insert(c);
    for (int c : Range(160, 168)) reads[4].insert(c);
    for (int c : Range(172, 180)) reads[4].insert(c);

    for (int i = 0; i < 256; ++i) {
        int write = 0;
        for (const auto& [length, commands] : writes) {
            // Keeps the length found so far when this set does not hold the command.
            write = commands.count(i) != 0 ? length : write;
        }
        int read = 0;
        for (const auto& [length, commands] : reads) {
            read = commands.count(i) != 0 ? length : read;
        }
        EXPECT_EQ(SPI_Cmds[i].WriteLength, write) << i;
        EXPECT_EQ(SPI_Cmds[i].ReadLength, read) << i;
        // Entry 210 is the one whose command differs from its index. The offsets below do not
        // share that exception and stay at 8 times the index.
        EXPECT_EQ(SPI_Cmds[i].Command, i == 210 ? 200U : static_cast<uint32_t>(i));
        EXPECT_EQ(SPI_Cmds_Offsets[i], static_cast<uint64_t>(i) * 8U);
    }
}

TEST(SPILink, WriteCommandNeverWaitsAndReadCommandTakesItsReply)
{
    CoreOnSimulatedBoard core;
    core.Board().Open();
    core.Board().SetEncoders({100, -200, 3000, 845});
    // Bits 0 and 2 are set and bit 1 is clear, which comes back as 1 for lens and left and 0 for
    // right.
    core.Board().SetSwitches(0x05);
    core.Board().InjectStaleEdges(3);

    // Command 48 has neither a write nor a read length, so there is no reply to wait for.
    EXPECT_EQ(SPI_WriteCommandWithNoData(SPI_Cmds[48]), 0);
    EXPECT_EQ(ReadEncoderData(), 1);

    EXPECT_EQ(gEncoderData[0], 100);
    EXPECT_EQ(gEncoderData[1], -200);
    EXPECT_EQ(gLiveBevel, 845);
    EXPECT_EQ(gLensSwitch, 1);
    EXPECT_EQ(gRightSwitch, 0);
    EXPECT_EQ(gLeftSwitch, 1);
    // The stale edges were drained, not taken for the reply.
    EXPECT_TRUE(core.Board().Violations().empty()) << core.Board().Violations().front();
}

TEST(SPILink, EntryTwoHundredTenGoesOutAsTwoHundred)
{
    CoreOnSimulatedBoard core;
    core.Board().Open();
    // The byte sent comes from the table entry, not from the index used to find it.
    EXPECT_EQ(SPI_WriteCommandWithNoData(SPI_Cmds[210]), 0);
    EXPECT_EQ(core.Board().CommandBytes(), std::vector<uint8_t>{200});
}

TEST(SPILink, OneByteStatusLeavesTheUpperBitsZero)
{
    CoreOnSimulatedBoard core;
    core.Board().Open();
    // All bits are preset, so a result of exactly 2 shows that the upper three bytes were cleared
    // and not left over.
    SPIReadReturn = 0xFFFFFFFFU;
    core.Board().SetSwitches(0x02);
    EXPECT_EQ(SPI_ReadOrWrite(SPI_Cmds[192]), 0);
    EXPECT_EQ(SPIReadReturn, 2U);
}

TEST(SPILink, MissingReplyIsReportedAndLeavesTheDestination)
{
    CoreOnSimulatedBoard core;
    core.Board().Open();
    // With the interrupt dead, no signal announces a reply. Command 156 expects two bytes and
    // fails, while command 48 expects none and still succeeds.
    core.Board().SetInterruptDead(true);
    SPIReadReturn = 77;

    EXPECT_EQ(SPI_ReadOrWrite(SPI_Cmds[156]), -1);
    EXPECT_EQ(SPI_ReadOrWrite(SPI_Cmds[48], static_cast<const uint8_t*>(nullptr)), 0);

    // The preset 77 survives: a failed read does not touch its destination, so callers must look
    // at the return value.
    EXPECT_EQ(SPIReadReturn, 77U);
    EXPECT_EQ(Error, ERROR_BOARD_LINK);
    EXPECT_EQ(gLinkFault, 1);
    EXPECT_TRUE(core.Output().Contains("SPI Read Timeout\n"));
    // The next state read-out does not take the stale value for a fresh one.
    EXPECT_EQ(MachineStateAndError(4, false, 0), 7);
}

TEST(SPILink, StateReadOutChoosesTheNextState)
{
    CoreOnSimulatedBoard core;
    core.Board().Open();
    // With no error on the board, the state passed in comes back unchanged; true as the second
    // argument leads to 100 instead.
    EXPECT_EQ(MachineStateAndError(5, false, 0), 5);
    EXPECT_EQ(MotionSMState, 3U);
    EXPECT_EQ(MachineStateAndError(5, true, 0), 100);
    // The error byte stays set for both calls below. It is copied to Error and sends the state to
    // 7, or to 15 when the third argument is 2.
    core.Board().SetErrorByte(90);
    EXPECT_EQ(MachineStateAndError(5, false, 0), 7);
    EXPECT_EQ(Error, 90);
    EXPECT_EQ(MachineStateAndError(5, false, 2), 15);
}

TEST(SPILink, ErrorTextsAndTheirDisplay)
{
    EXPECT_EQ(ErrorText(53), "Stylus dropout detected.\n");
    EXPECT_EQ(ErrorText(91), "Data bump at start of trace.\n");
    EXPECT_EQ(ErrorText(40), "Radial change limit exceeded.\n");
    EXPECT_EQ(ErrorText(88), "Wrong calibration template.\n");
    EXPECT_EQ(ErrorText(3), "Error 3 Not Defined.\n");
    // Only the low byte counts: 0x1FF is looked up as 0xFF, which is 255.
    EXPECT_EQ(ErrorText(0x1FF), "Error 255 Not Defined.\n");

    CoreOnSimulatedBoard core;
    core.Board().Open();
    // With no error pending, DisplayError sends nothing. A non-zero Error sends command 30 and
    // prints the text after a line break.
    Error = 0;
    DisplayError(nullptr);
    EXPECT_TRUE(core.Board().Commands().empty());
    Error = 3;
    DisplayError(nullptr);
    EXPECT_EQ(core.Board().CommandBytes(), std::vector<uint8_t>{30});
    EXPECT_TRUE(core.Output().Contains("\nError 3 Not Defined.\n"));
}

TEST(SPILink, SimulatedBoardCatchesAWrongLength)
{
    NSimulatedBoard board;
    board.Open();
    // Command 21 carries four data bytes after the command byte, so five are due and three arrive.
    const uint8_t shortTarget[3] = {21, 1, 2};
    board.Write(shortTarget, sizeof(shortTarget));
    const uint8_t read[1] = {252};
    // The one-byte read command itself raises no complaint; the second violation comes from
    // fetching 4 bytes of a 12-byte reply.
    board.Write(read, 1);
    uint8_t reply[4];
    board.ReadEdgeEvents(1);
    board.Read(read, reply, 4);
    ASSERT_EQ(board.Violations().size(), 2U);
    EXPECT_EQ(board.Violations()[0], "command 21 written with 3 bytes instead of 5");
    EXPECT_EQ(board.Violations()[1], "command 252 read with 4 bytes instead of 12");
}

TEST(SPILink, InstrumentLinkWithoutDevicesFailsAtOnce)
{
    CapturedOutput output;
    SetCoreOutput(output.Stream());
    // Paths that cannot be opened, so the test behaves the same on a machine that has real SPI
    // devices.
    NSpidevBoardLink::Devices devices;
    devices.readDevice = "/nonexistent/spidev1.0";
    devices.writeDevice = "/nonexistent/spidev1.1";
    devices.chipName = "/nonexistent/gpiochip";
    SPI_InstallBoardLink(std::make_shared<NSpidevBoardLink>(devices));

    EXPECT_FALSE(SPI_OpenLink());
    const auto start = std::chrono::steady_clock::now();
    // Without an open link the read fails straight away instead of waiting for a reply, hence the
    // limit of one second.
    EXPECT_EQ(SPI_ReadOrWrite(SPI_Cmds[156]), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(Error, ERROR_BOARD_LINK);
    EXPECT_TRUE(output.Contains("Can't open spidev1.0"));
    // The link prints into this test's stream as it closes: both go back first.
    NProcessState::ResetFloor(NProcessState::TRACER);
}

} // namespace
