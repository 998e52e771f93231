// An orderly stop (SIGTERM) seen from outside while the cycle is busy: in the middle
// of a trace it stops the trace and ends the program in order; while Store asks for
// the job number it stores and sends nothing. Each test records how long the program
// took from the signal to its end ("stop_ms"), which bench/stop_time.sh reads.
#include "tests/cycle/JobCycleTestSupport.h"
#include "tests/program/ProgramOnBroker.h"
#include "tests/support/FileText.h"
#include "tests/support/WaitUntil.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <string>

namespace ProgramTest {

using ZandorTest::WaitUntil;
using ZandorTest::ReadFile;

namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> SavedJobs()
{
    std::map<std::string, std::string> files;
    if (!fs::exists("savedJobs")) {
        return files;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator("savedJobs")) {
        files[entry.path().filename().string()] = ReadFile(entry.path().string());
    }
    return files;
}

// What a laboratory host took from the tracer over one link, held until the tracer
// closes it (the program's end) or the time is up.
struct HostLink {
    bool accepted = false;
    std::vector<JobCycleTest::Records> frames;
};


HostLink ServeUntilClosed(DcsLinkTest::Listener& listener, int acceptMs, int untilMs)
{
    HostLink seen;
    DcsLinkTest::Channel host = listener.Accept(acceptMs);
    if (!host.IsOpen()) {
        return seen;
    }
    seen.accepted = true;
    JobCycleTest::Records init;
    if (!JobCycleTest::AnswerInitialisation(host, 1, init)) {
        return seen;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(untilMs);
    while (std::chrono::steady_clock::now() < until) {
        JobCycleTest::Records frame = host.ReadAndAck(500);
        if (!frame.empty()) {
            seen.frames.push_back(std::move(frame));
            host.SendAndExpectAck({"ANS=12", "STATUS=0"});
            continue;
        }
        if (host.WaitClosed(50)) {
            break;
        }
    }
    return seen;
}

class ProgramStop : public ProgramOnBroker {
protected:
    void StartAtReady(int hostPort)
    {
        Start(hostPort);
        ASSERT_TRUE(WaitForPage("production", std::chrono::seconds(90)));
        ASSERT_TRUE(WaitForValue(CYCLE_STATE, "READY", std::chrono::seconds(90)));
        ASSERT_TRUE(WaitForReadyAfterReset(std::chrono::seconds(90)));
    }

    // SIGTERM; the status, with the time from the signal to the end recorded.
    int StopAndRecord()
    {
        const auto signalled = std::chrono::steady_clock::now();
        const int status = Stop();
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signalled);
        RecordProperty("stop_ms", std::to_string(took.count()));
        return status;
    }

    // The lines of the run that say something went wrong: a cycle error, the error
    // history, a fatal report.
    void ExpectNoErrorLine()
    {
        EXPECT_EQ(mLastOutput.find("Exception executing"), std::string::npos) << "a cycle error";
        EXPECT_EQ(ReadFile("logs/ErrorHistory.csv").find(','), std::string::npos) << ReadFile("logs/ErrorHistory.csv");
    }

    // As Start, but with no host link: beside a link of the device role Store
    // overwrites a stored job without asking.
    void StartWithoutHostAtReady()
    {
        AppTest::PrepareSimulationFolder();
        std::ofstream("setup/commPreferences.xml")
            << "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<root>\n<Ethernet>\n"
            << "<PortEnabled>false</PortEnabled>\n</Ethernet>\n</root>\n";
        mProgram = std::make_unique<AppTest::ZandorChild>(std::vector<std::string>{},
                                                          AppTest::SimulationEnvironment(BrokerPort()));
        ASSERT_TRUE(WaitForPage("production", std::chrono::seconds(90)));
        ASSERT_TRUE(WaitForValue(CYCLE_STATE, "READY", std::chrono::seconds(90)));
        ASSERT_TRUE(WaitForReadyAfterReset(std::chrono::seconds(90)));
    }

    // From READY: a trace, then Save; true once FINALIZE or STORE was seen.
    bool TraceAndSave(size_t start)
    {
        Send(PRODUCTION_COMMAND, "TRACE");
        if (!WaitForValue(CYCLE_STATE, "TRACE", std::chrono::seconds(20), start)) {
            return false;
        }
        // FINALIZE waits for Save; the UX server may see only the later state.
        const bool finished = WaitUntil(
            [&] {
                const std::vector<Value> values = Values();
                for (size_t i = values.size(); i > start; --i) {
                    if (values[i - 1].mUri == CYCLE_STATE) {
                        return values[i - 1].mValue == "FINALIZE" || values[i - 1].mValue == "STORE";
                    }
                }
                return false;
            },
            std::chrono::seconds(90), LOOK_AGAIN);
        if (finished) {
            Send(PRODUCTION_COMMAND, "SAVE");
        }
        return finished;
    }

    bool WaitForMessage(const std::string& text, std::chrono::seconds timeout, size_t from)
    {
        return WaitUntil(
            [&] {
                const std::vector<Value> values = Values();
                return std::any_of(values.begin() + static_cast<std::ptrdiff_t>(std::min(from, values.size())),
                                   values.end(),
                                   [&](const Value& value) { return value.mUri == MESSAGE_TEXT && value.mValue == text; });
            },
            timeout, LOOK_AGAIN);
    }
};

} // namespace

// The stop comes 0.2 s into the trace, or once it has gone on to the left eye (5 s
// into the simulated trace): the trace is stopped, not finished, and the cycle ends
// in order with the program.
class ProgramStopInATrace : public ProgramStop, public testing::WithParamInterface<bool> {};

TEST_P(ProgramStopInATrace, StopsTheTraceAndEndsTheProgramInOrder)
{
    const bool onTheLeftEye = GetParam();
    StartAtReady(DcsLinkTest::FreePort());
    const size_t start = Values().size();
    Send(PRODUCTION_COMMAND, "TRACE");
    ASSERT_TRUE(WaitForValue(CYCLE_STATE, "TRACE", std::chrono::seconds(20), start));
    if (onTheLeftEye) {
        ASSERT_TRUE(mProgram->WaitForOutput("Left\n", ZandorTest::Scaled(std::chrono::seconds(30))));
    }

    EXPECT_EQ(StopAndRecord(), 0);
    const std::string cycleLog = ReadFile("logs/cycle.log");
    EXPECT_NE(cycleLog.find("Cycle ends with the program while executing: TRACE"), std::string::npos) << cycleLog;
    EXPECT_EQ(cycleLog.find("End execution of state: TRACE"), std::string::npos) << "the trace ran to its end";
    EXPECT_EQ(mLastOutput.find("Final Copy"), std::string::npos) << "the trace ran to its end";
    ExpectNoErrorLine();
}

INSTANTIATE_TEST_SUITE_P(Moments, ProgramStopInATrace, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "OnTheLeftEye" : "AtOnce";
                         });

// Store asks for the job number of the traced job and nobody types one: the stop
// stores nothing and sends nothing to the laboratory host, which is connected.
TEST_F(ProgramStop, WhileStoreAsksForTheJobNumberNothingIsStoredOrSent)
{
    DcsLinkTest::Listener listener;
    auto served = std::async(std::launch::async, [&] { return ServeUntilClosed(listener, 90000, 300000); });
    StartAtReady(listener.Port());
    const size_t start = Values().size();
    ASSERT_TRUE(TraceAndSave(start));
    ASSERT_TRUE(WaitForMessage("Enter Job #", std::chrono::seconds(30), start));
    const std::map<std::string, std::string> before = SavedJobs();

    EXPECT_EQ(StopAndRecord(), 0);
    const HostLink seen = served.get();
    EXPECT_EQ(SavedJobs(), before);
    EXPECT_EQ(mLastOutput.find("Save Or Store Job"), std::string::npos);
    EXPECT_EQ(mLastOutput.find("Transfer job packet"), std::string::npos);
    EXPECT_TRUE(seen.accepted) << "the host was connected at the start";
    for (const JobCycleTest::Records& frame : seen.frames) {
        EXPECT_FALSE(JobCycleTest::HasRecordStarting(frame, "REQ") || JobCycleTest::HasRecordStarting(frame, "JOB="))
            << "the host was sent a job";
    }
    ExpectNoErrorLine();
}

} // namespace ProgramTest

namespace ProgramTest {

// The job's number names a job stored before: the stop while Store asks whether to
// overwrite it leaves the stored job as it was.
TEST_F(ProgramStop, WhileStoreAsksToOverwriteTheStoredJobStaysAsItWas)
{
    StartWithoutHostAtReady();
    fs::create_directories("savedJobs");
    std::ofstream("savedJobs/4711.job") << "JOB=4711\nFRAM=stored before\n";
    const std::map<std::string, std::string> before = SavedJobs();
    const size_t start = Values().size();
    ASSERT_TRUE(TraceAndSave(start));
    // Store asks for the number and the DBL the simulated trace leaves open, then
    // whether to overwrite.
    ASSERT_TRUE(WaitForMessage("Enter Job #", std::chrono::seconds(30), start));
    Send(MESSAGE_INT, "4711");
    Send(MESSAGE_RESPONSE, "OK");
    ASSERT_TRUE(WaitForMessage("Enter DBL ", std::chrono::seconds(30), start));
    Send(MESSAGE_DOUBLE, "18");
    Send(MESSAGE_RESPONSE, "OK");
    ASSERT_TRUE(WaitForMessage("Overwrite existing job file?", std::chrono::seconds(30), start));

    EXPECT_EQ(StopAndRecord(), 0);
    EXPECT_EQ(SavedJobs(), before);
    ExpectNoErrorLine();
}

} // namespace ProgramTest
