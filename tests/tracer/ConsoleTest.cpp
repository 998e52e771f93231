/*
 * Runs the console program in a thread of its own and plays the user at the other end of a
 * pseudo-terminal: type a line, wait for the expected text, go on. Two threads are at work, so a
 * test waits for a prompt before it answers and reads the shared results only after Exit has
 * joined the console's thread. What the menus set off is then checked in the board's command log
 * and the tracer's globals.
 */
#include "tests/tracer/TracerTestSupport.h"

#include "tracer/CommonTrace.h"
#include "tracer/ConsoleMain.h"
#include "tracer/SPILink.h"
#include "tracer/TracerRecords.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <cstdio>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using TracerTest::CoreOnSimulatedBoard;

namespace {

// The console program on the simulated board, typed at through a pseudo-terminal.
class ConsoleSession {
public:
    // The prepare function runs after the core's start-up and before the thread exists, so it can
    // change the board without a second thread using it.
    explicit ConsoleSession(const std::function<void(NSimulatedBoard&)>& prepare = {})
    {
        EXPECT_EQ(core.Initialize(), 1);
        if (prepare) {
            prepare(core.Board());
        }
        if (openpty(&mMaster, &mSlave, nullptr, nullptr, nullptr) != 0) {
            ADD_FAILURE() << "no pseudo-terminal";
            return;
        }
        termios mode{};
        tcgetattr(mSlave, &mode);
        // With echo on, typed lines would come back on the master side and WaitFor could take them
        // for the program's output.
        mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(mSlave, TCSANOW, &mode);
        // The stream gets its own duplicate of the descriptor, because fclose closes it; mSlave
        // stays open for the input and is closed separately.
        mOutput = fdopen(dup(mSlave), "w");
        mLoop = std::thread([this] {
            MainLoop(mSlave, mOutput);
            mEnded = true;
        });
    }

    // The order is needed: closing the master ends the input, so the loop can leave and the join
    // returns. Only then may the stream and the slave go, since the loop uses both until its end.
    // After Exit there is no thread to join and the master is closed last.
    ~ConsoleSession()
    {
        if (mLoop.joinable()) {
            // No one answers any more: the console leaves on its own.
            ::close(mMaster);
            // Marks the master as closed, so that it is not closed a second time below.
            mMaster = -1;
            mLoop.join();
        }
        if (mOutput != nullptr) {
            std::fclose(mOutput);
        }
        if (mSlave >= 0) {
            ::close(mSlave);
        }
        if (mMaster >= 0) {
            ::close(mMaster);
        }
    }

    void Type(const std::string& line)
    {
        // The terminal hands its input over by lines, so the program sees nothing before the
        // newline.
        const std::string text = line + "\n";
        ASSERT_EQ(::write(mMaster, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // Waits until `text` shows after everything waited for before.
    bool WaitFor(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            // The search covers everything collected, so a text split over two reads is still
            // found.
            const size_t found = mScreen.find(text, mSeen);
            if (found != std::string::npos) {
                // Moving behind the match means the same text has to appear anew for the next
                // wait: the two refusals in the first test need two messages. Text skipped on the
                // way cannot be waited for later, so waits must follow the order on the screen.
                mSeen = found + text.size();
                return true;
            }
            pollfd request{mMaster, POLLIN, 0};
            // The short poll lets the loop look at its deadline even when the console stays
            // silent.
            if (::poll(&request, 1, 50) > 0) {
                char buffer[4096];
                const ssize_t count = ::read(mMaster, buffer, sizeof(buffer));
                if (count > 0) {
                    mScreen.append(buffer, static_cast<size_t>(count));
                }
            }
        }
        ADD_FAILURE() << "never showed: " << text << "\nscreen:\n" << mScreen.substr(mSeen);
        return false;
    }

    // Works only from the operation menu, which is why the tests wait for it first. After the join
    // the tracer's globals can be read without a race.
    void Exit()
    {
        Type("X");
        mLoop.join();
        EXPECT_TRUE(mEnded);
    }

    CoreOnSimulatedBoard core;

private:
    int mMaster = -1;
    int mSlave = -1;
    FILE* mOutput = nullptr;
    std::thread mLoop;
    std::atomic<bool> mEnded{false};
    std::string mScreen;
    size_t mSeen = 0;
};

// Goes through the refusals before the trace: an unknown letter, an empty line, and C for an
// object that does not offer both eyes. Object A does offer it, and its trace then fills both
// sides.
TEST(Console, MenusLeadToAFullTraceOfBothEyes)
{
    ConsoleSession console;
    ASSERT_TRUE(console.WaitFor("Select an Operation:"));
    ASSERT_TRUE(console.WaitFor("    X: Exit program"));
    console.Type("Q");
    ASSERT_TRUE(console.WaitFor("Enter a valid operation!"));
    console.Type("");
    ASSERT_TRUE(console.WaitFor("Enter a valid operation!"));
    console.Type("A");
    ASSERT_TRUE(console.WaitFor("Select a Trace Object:"));
    console.Type("G");
    ASSERT_TRUE(console.WaitFor("Select eye(s) to trace:"));
    console.Type("C");
    ASSERT_TRUE(console.WaitFor("Enter a valid eye!"));
    console.Type("Y");
    ASSERT_TRUE(console.WaitFor("Select a Trace Object:"));
    console.Type("A");
    ASSERT_TRUE(console.WaitFor("    C: Both"));
    console.Type("C");
    ASSERT_TRUE(console.WaitFor("Tracing in progress."));
    ASSERT_TRUE(console.WaitFor("Tracing complete."));
    ASSERT_TRUE(console.WaitFor("Select an Operation:"));
    console.Exit();

    EXPECT_EQ(Error, 0);
    EXPECT_NEAR(jobdata.RightEye.Abox, 5000, 3);
    EXPECT_NEAR(jobdata.LeftEye.Abox, 5000, 3);
    EXPECT_EQ(jobdata.Eyes, EYES_BOTH);
}

// Command 21 carries the target in four bytes, low byte first: 450 is 0x000001C2. Both presses
// send it, and the last target is still 450 and not 900, so the steps do not add up here.
TEST(Console, DiagnosticsShowTheEncodersAndJogTheAxis)
{
    ConsoleSession console([](NSimulatedBoard& board) { board.SetEncoders({2000, 0, 1500, 845}); });
    ASSERT_TRUE(console.WaitFor("Select an Operation:"));
    console.Type("D");
    ASSERT_TRUE(console.WaitFor("Select a Test or Diagnostics Routine:"));
    console.Type("C");
    ASSERT_TRUE(console.WaitFor("ENCODERS"));
    ASSERT_TRUE(console.WaitFor("Size   1500"));
    console.Type("P");
    ASSERT_TRUE(console.WaitFor("Axis    450"));
    console.Type("P");
    console.Type("Y");
    ASSERT_TRUE(console.WaitFor("Select an Operation:"));
    console.Exit();

    const auto target = console.core.Board().LastData(21);
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(*target, (std::vector<uint8_t>{0xC2, 0x01, 0x00, 0x00}));
    EXPECT_EQ(console.core.Board().CountOf(21), 2U);
}

// The pause is typed only after the first cycle has shown, so it meets a running test. Start and
// stop each reach the board once, and leaving afterwards sends neither again.
TEST(Console, ThetaCycleTestRunsPausesAndLeaves)
{
    ConsoleSession console;
    ASSERT_TRUE(console.WaitFor("Select an Operation:"));
    console.Type("D");
    ASSERT_TRUE(console.WaitFor("Select a Test or Diagnostics Routine:"));
    console.Type("A");
    ASSERT_TRUE(console.WaitFor("Theta Test in progress."));
    ASSERT_TRUE(console.WaitFor("Enter 'Z' to Stop Test"));
    ASSERT_TRUE(console.WaitFor("Cycles =     1"));
    console.Type("Z");
    ASSERT_TRUE(console.WaitFor("Enter 'A' to Restart Test"));
    console.Type("Y");
    ASSERT_TRUE(console.WaitFor("Select an Operation:"));
    console.Exit();

    EXPECT_EQ(console.core.Board().CountOf(57), 1U);
    EXPECT_EQ(console.core.Board().CountOf(58), 1U);
}

// The monitor sends numbers in the width the command takes: 300 goes out for command 21 as four
// bytes, 3 for command 36 as one.
TEST(Console, MonitorSendsRawCommands)
{
    ConsoleSession console([](NSimulatedBoard& board) { board.SetSwitches(0x06); });
    ASSERT_TRUE(console.WaitFor("Select an Operation:"));
    console.Type("F");
    ASSERT_TRUE(console.WaitFor("ZDR Monitor ('H' for help):> "));
    console.Type("21 300");
    ASSERT_TRUE(console.WaitFor("ZDR Monitor ('H' for help):> "));
    console.Type("36 3");
    ASSERT_TRUE(console.WaitFor("ZDR Monitor ('H' for help):> "));
    // The lines from here to the blank one are refused, each with its own message. Since command
    // 21 still shows 300 at the end, the one without data was not sent.
    console.Type("21");
    ASSERT_TRUE(console.WaitFor("No data supplied!"));
    console.Type("300");
    ASSERT_TRUE(console.WaitFor("Command number out of range!"));
    console.Type("120");
    ASSERT_TRUE(console.WaitFor("Block writes not currently supported."));
    console.Type("   ");
    ASSERT_TRUE(console.WaitFor("Enter a valid Command or Action Code!"));
    console.Type("192");
    // Command 192 reads the switches, set to 0x06 when the session began.
    ASSERT_TRUE(console.WaitFor("UDec:   6, SDec:    6, Hex: 0x6"));
    console.Type("H");
    ASSERT_TRUE(console.WaitFor("  Enter 'Y' to exit monitor."));
    console.Type("Y");
    ASSERT_TRUE(console.WaitFor("Select an Operation:"));
    console.Exit();

    EXPECT_EQ(console.core.Board().LastData(21), (std::vector<uint8_t>{0x2C, 0x01, 0x00, 0x00}));
    EXPECT_EQ(console.core.Board().LastData(36), std::vector<uint8_t>{0x03});
}

// The accepted right diameter is kept although the prompt for the left one is left with Y, and the
// refused -3 leaves the left value at 0.
TEST(Console, DiameterPromptTakesADiameterAndRefusesANegativeOne)
{
    ConsoleSession console;
    ASSERT_TRUE(console.WaitFor("Select an Operation:"));
    console.Type("B");
    ASSERT_TRUE(console.WaitFor("Select a Calibration Routine:"));
    console.Type("B");
    ASSERT_TRUE(console.WaitFor("Existing Right Eye Template Diameter (mm):  0.00"));
    console.Type("25.5");
    ASSERT_TRUE(console.WaitFor("Entered Right Diameter (mm): 25.500000"));
    ASSERT_TRUE(console.WaitFor("Existing Left Eye Template Diameter(mm):"));
    console.Type("-3");
    ASSERT_TRUE(console.WaitFor("Press 'Enter' to accept existing, or enter new diameter ->:"));
    console.Type("Y");
    ASSERT_TRUE(console.WaitFor("Select an Operation:"));
    console.Exit();

    EXPECT_DOUBLE_EQ(tempRightCalDiameter, 25.5);
    EXPECT_DOUBLE_EQ(tempLeftCalDiameter, 0.0);
}

// There is no Exit here, so the destructor closes the terminal under the waiting menu. A console
// that did not notice would keep the join waiting, and the test would hang instead of failing.
TEST(Console, InputThatGoesAwayEndsTheProgram)
{
    ConsoleSession console;
    ASSERT_TRUE(console.WaitFor("Select an Operation:"));
    // The session's end closes the terminal; the console must leave by itself.
}

} // namespace
