// The whole road of a job through the running program, seen from outside only: the
// UX server's stand-in presses Trace on the production page, the simulated tracer
// traces, the outlines come back as values and images, Store writes the job file
// and sends the job to a laboratory host on loopback. Once more after the broker
// restarted under the running program.
#include "tests/cycle/JobCycleTestSupport.h"
#include "tests/program/ProgramOnBroker.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

namespace ProgramTest {

namespace {

constexpr const char* JOB_NUMBER = "4711";
const std::string JOB_NUMBER_FIELD = "amqp://page_production_StringJobNumber_Value";

std::string Joined(const JobCycleTest::Records& records)
{
    std::string text;
    for (const std::string& record : records) {
        text += record + " | ";
    }
    return text;
}

class ProgramRoad : public ProgramOnBroker {
protected:
    // Whether an image ("png64." text) reached the UX server after the first `from` values.
    bool WaitForImage(std::chrono::seconds timeout, size_t from)
    {
        const auto end = std::chrono::steady_clock::now() + ZandorTest::Scaled(timeout);
        while (std::chrono::steady_clock::now() < end) {
            const std::vector<Value> values = Values();
            for (size_t i = from; i < values.size(); ++i) {
                if (values[i].mValue.compare(0, 6, "png64.") == 0 && values[i].mValue.size() > 6) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // Waits until the cycle state last sent (after the first `from` values) is one of
    // the given ones, and says which.
    bool WaitForState(const std::vector<std::string>& wanted, std::chrono::seconds timeout, size_t from,
                      std::string& state)
    {
        const auto end = std::chrono::steady_clock::now() + ZandorTest::Scaled(timeout);
        while (std::chrono::steady_clock::now() < end) {
            const std::vector<Value> values = Values();
            for (size_t i = values.size(); i > from; --i) {
                if (values[i - 1].mUri == CYCLE_STATE) {
                    state = values[i - 1].mValue;
                    break;
                }
            }
            if (std::find(wanted.begin(), wanted.end(), state) != wanted.end()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Answers each question Store asks on the message page (the job number, the DBL),
    // among the values after the first `from`, until the job file is written and the
    // host has taken the job, or the time is up.
    bool AnswerStoreUntilSent(std::future<JobCycleTest::HostSeen>& served, size_t from, std::chrono::seconds timeout)
    {
        const std::string file = std::string("savedJobs/") + JOB_NUMBER + ".job";
        const auto end = std::chrono::steady_clock::now() + ZandorTest::Scaled(timeout);
        size_t looked = from;
        while (std::chrono::steady_clock::now() < end) {
            const std::vector<Value> values = Values();
            for (; looked < values.size(); ++looked) {
                if (values[looked].mUri != MESSAGE_TEXT) {
                    continue;
                }
                if (values[looked].mValue == "Enter Job #") {
                    Send(MESSAGE_INT, JOB_NUMBER);
                    Send(MESSAGE_RESPONSE, "OK");
                } else if (values[looked].mValue == "Enter DBL ") {
                    Send(MESSAGE_DOUBLE, "18");
                    Send(MESSAGE_RESPONSE, "OK");
                }
            }
            if (std::filesystem::exists(file) &&
                served.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // From READY: trace, store and send; back in READY. The laboratory host comes up
    // on hostPort only now: the tracer's call at start-up found nobody, so Store
    // connects on demand and stores the job again over the new link.
    void TraceStoreAndSend(int hostPort)
    {
        const size_t start = Values().size();
        Send(PRODUCTION_COMMAND, "TRACE");
        ASSERT_TRUE(WaitForValue(CYCLE_STATE, "TRACE", std::chrono::seconds(20), start));
        // The live outline of the simulated trace, drawn while it is traced.
        EXPECT_TRUE(WaitForImage(std::chrono::seconds(30), start)) << "no image came during the trace";
        // FINALIZE waits for Save unless the preferences save at once; the UX server may
        // see only the later state, as the output broker sends the newest value.
        std::string state;
        ASSERT_TRUE(WaitForState({"FINALIZE", "STORE"}, std::chrono::seconds(90), start, state));

        DcsLinkTest::Listener host(hostPort);
        ASSERT_EQ(host.Port(), hostPort);
        auto served = std::async(std::launch::async, [&] { return JobCycleTest::ServeHost(host, 1, 1, 120000); });
        const size_t finalized = Values().size();
        // The job number typed on the page names the job; Store asks for what is missing.
        Send(JOB_NUMBER_FIELD, JOB_NUMBER);
        if (state == "FINALIZE") {
            Send(PRODUCTION_COMMAND, "SAVE");
        }
        // Store may have asked already, in the same burst as the state the wait above saw
        // (the UX server may see STORE at once): its questions are looked for from the
        // start of this trace, not from here.
        EXPECT_TRUE(AnswerStoreUntilSent(served, start, std::chrono::seconds(120)))
            << "the job was not stored and sent";

        const JobCycleTest::HostSeen seen = served.get();
        EXPECT_TRUE(seen.accepted) << "the tracer never called the host";
        ASSERT_EQ(seen.jobs.size(), 1u) << "the host got no job; its initialisation: " << Joined(seen.init)
                                        << "; requests: " << seen.requests.size();
        EXPECT_TRUE(JobCycleTest::HasRecordStarting(seen.jobs[0], std::string("JOB=") + JOB_NUMBER));
        EXPECT_TRUE(JobCycleTest::HasRecordStarting(seen.jobs[0], "DBL="));
        EXPECT_TRUE(JobCycleTest::HasRecordStarting(seen.jobs[0], "R="));

        const std::string file = std::string("savedJobs/") + JOB_NUMBER + ".job";
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        std::ifstream stored(file);
        std::stringstream text;
        text << stored.rdbuf();
        EXPECT_NE(text.str().find(std::string("JOB=") + JOB_NUMBER), std::string::npos) << text.str();
        EXPECT_TRUE(WaitForValue(CYCLE_STATE, "READY", std::chrono::seconds(30), finalized));
    }
};

TEST_F(ProgramRoad, TracedStoredAndSentToTheLaboratoryHost)
{
    const int hostPort = DcsLinkTest::FreePort();
    Start(hostPort);
    ASSERT_TRUE(WaitForPage("production", std::chrono::seconds(90)));
    ASSERT_TRUE(WaitForValue(CYCLE_STATE, "READY", std::chrono::seconds(90)));
    ASSERT_TRUE(WaitForReadyAfterReset(std::chrono::seconds(90)));

    TraceStoreAndSend(hostPort);
    EXPECT_EQ(Stop(), 0) << "a stop request ends the program through its shutdown";
    EXPECT_NE(mLastOutput.find("Stop requested"), std::string::npos) << "the program ended before it was asked to";
}

TEST_F(ProgramRoad, AfterABrokerRestartThePagesComeAgainAndTheRoadStillWorks)
{
    const int hostPort = DcsLinkTest::FreePort();
    Start(hostPort);
    ASSERT_TRUE(WaitForPage("production", std::chrono::seconds(90)));
    ASSERT_TRUE(WaitForValue(CYCLE_STATE, "READY", std::chrono::seconds(90)));
    ASSERT_TRUE(WaitForReadyAfterReset(std::chrono::seconds(90)));
    const std::vector<std::string> published = PageIds();

    mUx.reset();
    RunBrokerScript("restart");
    // The UX server comes back with the broker; what the program republished while
    // it was connecting again waits in the queues.
    NewUxServer();
    ASSERT_TRUE(WaitForPage("connectionlost", std::chrono::seconds(90))) << "the pages were not published again";
    EXPECT_EQ(PageIds(), published) << "every page again, in the start-up's order";

    TraceStoreAndSend(hostPort);
    EXPECT_EQ(Stop(), 0) << "a stop request ends the program through its shutdown";
    EXPECT_NE(mLastOutput.find("Stop requested"), std::string::npos) << "the program ended before it was asked to";
}

} // namespace

} // namespace ProgramTest
