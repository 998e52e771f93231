// The whole road of a job through the running program, seen from outside only: the
// UX server's stand-in presses Trace on the production page, the simulated tracer
// traces, the outlines come back as values and images, Store writes the job file
// and sends the job to a laboratory host on loopback. Once more after the broker
// restarted under the running program.
#include "tests/cycle/JobCycleTestSupport.h"
#include "tests/program/ProgramOnBroker.h"
#include "tests/support/WaitUntil.h"

#include "Pages_types.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>

namespace ProgramTest {

using ZandorTest::WaitUntil;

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
        return WaitUntil(
            [&] {
                const std::vector<Value> values = Values();
                return std::any_of(values.begin() + static_cast<std::ptrdiff_t>(std::min(from, values.size())),
                                   values.end(), [](const Value& value) {
                                       return value.mValue.compare(0, 6, "png64.") == 0 && value.mValue.size() > 6;
                                   });
            },
            timeout, 2 * LOOK_AGAIN);
    }

    // Waits until the cycle state last sent (after the first `from` values) is one of
    // the given ones, and says which.
    bool WaitForState(const std::vector<std::string>& wanted, std::chrono::seconds timeout, size_t from,
                      std::string& state)
    {
        return WaitUntil(
            [&] {
                const std::vector<Value> values = Values();
                for (size_t i = values.size(); i > from; --i) {
                    if (values[i - 1].mUri == CYCLE_STATE) {
                        state = values[i - 1].mValue;
                        break;
                    }
                }
                return std::find(wanted.begin(), wanted.end(), state) != wanted.end();
            },
            timeout, LOOK_AGAIN);
    }

    // Answers each question Store asks on the message page (the job number, the DBL),
    // among the values after the first `from`, until the job file is written and the
    // host has taken the job, or the time is up.
    bool AnswerStoreUntilSent(std::future<JobCycleTest::HostSeen>& served, size_t from, std::chrono::seconds timeout)
    {
        const std::string file = std::string("savedJobs/") + JOB_NUMBER + ".job";
        size_t looked = from;
        return WaitUntil(
            [&] {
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
                return std::filesystem::exists(file) &&
                       served.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
            },
            timeout, 2 * LOOK_AGAIN);
    }

    // The bird view's cycle state in the last page record "birdview" the UX server got.
    std::string BirdViewState()
    {
        std::string state;
        for (const auto& delivery : mUx->Deliveries(PUBLISH_PAGE)) {
            UxPage page;
            try {
                Kervanta::Services::Connector::UxRecordCodec::Decode(delivery.mBody, page);
            } catch (const std::exception&) {
                continue;
            }
            if (page.id == "birdview") {
                state = page.pageBirdView.appStatus.value;
            }
        }
        return state;
    }

    // What a UX server sees of a start-up: the global strings first, every page once
    // in order ending with the lost-connection page, one heartbeat registered at 0.
    void ExpectTheStartUpsPublication()
    {
        const std::vector<std::string> uris = StringUris();
        ASSERT_FALSE(uris.empty());
        EXPECT_EQ(uris.front(), "amqp://system_CurrentPage_Value");
        const std::vector<std::string> ids = PageIds();
        ASSERT_EQ(ids.size(), 17u);
        EXPECT_EQ(ids.front(), "home");
        EXPECT_EQ(ids.back(), "connectionlost");
        const auto registered = Heartbeats(NEW_HEARTBEAT);
        ASSERT_EQ(registered.size(), 1u);
        EXPECT_EQ(registered[0], std::make_pair(std::string("Zandor"), 0));
    }

    // From its (last) registration on, "Zandor" pulses count up one by one from 1: a
    // second registration would pulse twice.
    void ExpectOnePulsePerBeat()
    {
        const auto pulses = Heartbeats(PULSE_HEARTBEAT);
        size_t first = pulses.size();
        for (size_t i = 0; i < pulses.size(); ++i) {
            if (pulses[i].second == 1) {
                first = i;
            }
        }
        ASSERT_LT(first, pulses.size()) << "no pulse counted from the registration";
        for (size_t i = first + 1; i < pulses.size(); ++i) {
            EXPECT_EQ(pulses[i].second, pulses[i - 1].second + 1) << "pulse " << i;
        }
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
    // The machine as it is now, not as it was at start-up: the page and the values.
    EXPECT_EQ(BirdViewState(), "READY");
    EXPECT_TRUE(WaitForValue(CYCLE_STATE, "READY", std::chrono::seconds(30))) << "the values were not sent again";
    // The heartbeat registered again, and still one pulse per beat.
    ASSERT_TRUE(
        WaitUntil([&] { return !Heartbeats(NEW_HEARTBEAT).empty(); }, std::chrono::seconds(30), LOOK_AGAIN));
    EXPECT_EQ(Heartbeats(NEW_HEARTBEAT).front(), std::make_pair(std::string("Zandor"), 0));
    // Two beats counted from the new registration (the first pulse on the new link
    // may still carry the old count).
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto pulses = Heartbeats(PULSE_HEARTBEAT);
            const auto one = std::find(pulses.begin(), pulses.end(), std::make_pair(std::string("Zandor"), 1));
            return one != pulses.end() && std::next(one) != pulses.end();
        },
        std::chrono::seconds(60), LOOK_AGAIN));
    ExpectOnePulsePerBeat();

    TraceStoreAndSend(hostPort);
    EXPECT_EQ(Stop(), 0) << "a stop request ends the program through its shutdown";
    EXPECT_NE(mLastOutput.find("Stop requested"), std::string::npos) << "the program ended before it was asked to";
}

TEST_F(ProgramRoad, WithoutABrokerItRunsKeepsItsSetupAndPublishesOnceTheBrokerComes)
{
    // Nobody listens on the broker's port until the relay takes it, as a broker that
    // starts after the program.
    const int brokerPort = DcsLinkTest::FreePort();
    const int hostPort = DcsLinkTest::FreePort();
    Start(hostPort, brokerPort);
    ASSERT_TRUE(mProgram->WaitForOutput("Startup Count with Error", ZandorTest::Scaled(std::chrono::seconds(60))));
    // The start-up state ran to its end: the start counts as confirmed.
    ASSERT_TRUE(WaitUntil([] { return !std::filesystem::exists("logs/StartupLog.log"); },
                              std::chrono::seconds(90), LOOK_AGAIN))
        << "the start-up was not confirmed without a broker";
    // Nothing may claim a link while nobody listens. The connector tries again by its
    // back-off, which is in real time on any machine: a window of real time sees as
    // many tries under an emulator as natively, so it is not scaled.
    EXPECT_FALSE(mProgram->WaitForOutput("Broker link up", std::chrono::seconds(20)));
    ASSERT_TRUE(mProgram->IsRunning()) << "a missing broker ended the program";
    EXPECT_TRUE(std::filesystem::exists("setup/commPreferences.xml"));
    EXPECT_FALSE(std::filesystem::exists("setup_Error"));
    EXPECT_TRUE(PageIds().empty());

    TcpRelay broker(BrokerPort(), brokerPort);
    mProgram->WaitForOutput("Broker link up", ZandorTest::Scaled(std::chrono::seconds(60)));
    ASSERT_TRUE(WaitForPage("connectionlost", std::chrono::seconds(90))) << "nothing was published";
    ExpectTheStartUpsPublication();
    ASSERT_TRUE(WaitForValue(CYCLE_STATE, "READY", std::chrono::seconds(90)));
    ASSERT_TRUE(WaitForReadyAfterReset(std::chrono::seconds(90)));
    TraceStoreAndSend(hostPort);
    ExpectOnePulsePerBeat();
    EXPECT_EQ(Stop(), 0);
}

TEST_F(ProgramRoad, StartsWithoutABrokerNeverCountAsCrashes)
{
    const int brokerPort = DcsLinkTest::FreePort();
    for (int start = 1; start <= 6; ++start) {
        if (start == 1) {
            Start(DcsLinkTest::FreePort(), brokerPort);
        } else {
            mProgram = std::make_unique<AppTest::ZandorChild>(std::vector<std::string>{},
                                                              AppTest::SimulationEnvironment(brokerPort));
        }
        ASSERT_TRUE(mProgram->WaitForOutput("Startup Count with Error", ZandorTest::Scaled(std::chrono::seconds(60))))
            << "start " << start;
        ASSERT_TRUE(WaitUntil([] { return !std::filesystem::exists("logs/StartupLog.log"); },
                                  std::chrono::seconds(90), LOOK_AGAIN))
            << "start " << start << " was not confirmed";
        EXPECT_EQ(Stop(), 0) << "start " << start;
        EXPECT_EQ(mLastOutput.find("factory defaults restored"), std::string::npos) << "start " << start;
        EXPECT_EQ(mLastOutput.find("Startup Count with Error = 0"), mLastOutput.find("Startup Count with Error"))
            << "start " << start;
    }
    EXPECT_TRUE(std::filesystem::exists("setup/commPreferences.xml"));
    EXPECT_FALSE(std::filesystem::exists("setup_Error"));
}

} // namespace

} // namespace ProgramTest
