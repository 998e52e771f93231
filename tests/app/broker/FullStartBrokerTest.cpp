#include "BaseTypes_types.h"
#include "Pages_types.h"
#include "UxServerCommand_types.h"
#include "libhmi/UxRecordCodec.h"
#include "tests/app/ZandorChild.h"
#include "tests/support/BrokerStandIn.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/TimeScale.h"
#include "tests/support/TextCount.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// The whole program in simulation against the broker, as the UX server sees it.

using Kervanta::Services::Connector::UxRecordCodec;

namespace {

using ZandorTest::Occurrences;

const std::string QUEUE = "kervanta.services.ux.";
const std::string PAGES = QUEUE + "publishPage";
const std::string STRINGS = QUEUE + "publishString";
const std::string VALUES = QUEUE + "setValue";
const std::string HEARTBEAT = QUEUE + "newHeartbeat";
const std::string PULSE = QUEUE + "pulseHeartbeat";
const std::vector<std::string> OUTBOUND = {PAGES, STRINGS, VALUES, HEARTBEAT, PULSE};
// The bird view shows the cycle's state on it.
// Every page and "connectionlost".
constexpr size_t PAGE_COUNT = 17;
const std::string CYCLE_STATE_URI = "amqp://page_bird_view_CycleState_Value";

template <class T>
T Decoded(const BrokerStandIn::Received& delivery)
{
    T record;
    UxRecordCodec::Decode(delivery.mBody, record);
    return record;
}

class FullStart : public testing::Test {
protected:
    void SetUp() override
    {
        AppTest::PrepareSimulationFolder();
        auto environment = AppTest::SimulationEnvironment(BrokerPort());
        // Ten passes make a pulse: one a second here.
        environment["ZANDOR_HEARTBEAT_PASS_MS"] = "100";
        mUx = std::make_unique<BrokerStandIn>(OUTBOUND);
        mStarted = std::chrono::steady_clock::now();
        mProgram = std::make_unique<AppTest::ZandorChild>(std::vector<std::string>{}, environment);
    }
    ~FullStart() override
    {
        if (mProgram) {
            mProgram->Terminate(std::chrono::seconds(10));
        }
    }

    std::chrono::milliseconds Limit(int seconds) const { return ZandorTest::Scaled(std::chrono::seconds(seconds)); }

    // Waits until the UX server was sent the value on the URI.
    bool ValueArrives(BrokerStandIn& ux, const std::string& uri, const std::string& value, int seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + Limit(seconds);
        for (size_t seen = 0; std::chrono::steady_clock::now() < deadline;) {
            const auto values = ux.WaitFor(VALUES, seen + 1, std::chrono::milliseconds(200));
            for (; seen < values.size(); ++seen) {
                const auto record = Decoded<UxGetSetValue>(values[seen]);
                if (record.uri == uri && record.valueString == value) {
                    return true;
                }
            }
        }
        return false;
    }

    ZandorTest::ScratchDir mScratch;
    std::unique_ptr<BrokerStandIn> mUx;
    std::chrono::steady_clock::time_point mStarted;
    std::unique_ptr<AppTest::ZandorChild> mProgram;
};

} // namespace

TEST_F(FullStart, PublishesStringsPagesAndHeartbeatInOrderAndReachesReady)
{
    const auto pages = mUx->WaitFor(PAGES, PAGE_COUNT, Limit(120));
    ASSERT_EQ(pages.size(), PAGE_COUNT) << mProgram->Output();
    const auto heartbeats = mUx->WaitFor(HEARTBEAT, 1, Limit(10));
    ASSERT_EQ(heartbeats.size(), 1u);
    // The strings go out before the pages, but on a queue of their own.
    const auto strings = mUx->WaitFor(STRINGS, 14, Limit(20));

    std::vector<std::string> stringUris;
    for (const auto& delivery : strings) {
        stringUris.push_back(Decoded<UxString>(delivery).value_URI);
    }
    const std::vector<std::string> expectedStrings = {
        "amqp://system_CurrentPage_Value",
        "amqp://system_Command_Value",
        "amqp://page_production_Command_Value",
        "amqp://page_cyclemessage_Response_Value",
        "amqp://pagebackuprestore_Command_Value",
        "amqp://backuprestore_Command_Value",
        "amqp://page_cycle_preferences_Command_Value",
        "amqp://page_adv_calibration_Command_Value",
        "amqp://page_exit_Command_Value",
        "amqp://page_logfiles_Command_Value",
        "amqp://pagehome_usr_Management__Command_Value",
        "amqp://page_support_Command_Value",
        "amqp://pageSoftwareUpdate_Command_Value",
        "amqp://pagehome_Command_Value",
    };
    EXPECT_EQ(stringUris, expectedStrings);
    ASSERT_FALSE(strings.empty());
    EXPECT_EQ(Decoded<UxString>(strings.front()).value, "cyclemessage");

    std::vector<std::string> pageIds;
    for (const auto& delivery : pages) {
        pageIds.push_back(Decoded<UxPage>(delivery).id);
    }
    const std::vector<std::string> expectedPages = {
        "home",         "production",       "diagnostic",       "cyclemessage",   "maintenance", "counters", "backup",
        "calibration",  "verification",     "logs",           "cyclepreferences", "advcalibration",
        "birdview",     "exit",             "support",        "update",      "connectionlost",
    };
    EXPECT_EQ(pageIds, expectedPages);
    const UxPage lost = Decoded<UxPage>(pages.back());
    EXPECT_EQ(lost.id, "connectionlost");
    EXPECT_EQ(lost.pageMessage.text.value, "No/Lost Connection to main application");

    // The first value the UX server is sent is the current-page URI.
    const auto values = mUx->Deliveries(VALUES);
    ASSERT_FALSE(values.empty());
    const auto pageUri = Decoded<UxGetSetValue>(values.front());
    EXPECT_EQ(pageUri.uri, "mem://currentPageURI");
    EXPECT_EQ(pageUri.valueString, "amqp://system_CurrentPage_Value");
    EXPECT_EQ(Decoded<UxHeartbeat>(heartbeats.front()).appId, "Zandor");

    const auto pulses = mUx->WaitFor(PULSE, 1, Limit(20));
    ASSERT_FALSE(pulses.empty());
    EXPECT_EQ(Decoded<UxHeartbeat>(pulses.front()).value, 1);

    // The cycle runs once everything is published, and its first state confirms the start.
    EXPECT_TRUE(ValueArrives(*mUx, CYCLE_STATE_URI, "READY", 120)) << mProgram->Output();
    const auto ready = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - mStarted);
    std::printf("Start-up to READY in simulation: %lld ms\n", static_cast<long long>(ready.count()));
    RecordProperty("StartupToReadyMs", static_cast<int>(ready.count()));
    EXPECT_FALSE(std::filesystem::exists("logs/StartupLog.log"));

    // The broker keeps the order within a queue only; the order across them is the
    // program's own, as it tells it.
    const std::string output = mProgram->Output();
    const std::vector<std::string> steps = {"Publish Global Vars",
                                            "PublishString for amqp://system_CurrentPage_Value",
                                            "PublishString for amqp://pagehome_Command_Value",
                                            "SetuCurrentPageURI to :amqp://system_CurrentPage_Value",
                                            "Publish Pages",
                                            "UxConnector::RegisterHeartbeat",
                                            "Start Cycle"};
    size_t position = 0;
    for (const std::string& step : steps) {
        const size_t found = output.find(step, position);
        EXPECT_NE(found, std::string::npos) << step;
        position = found == std::string::npos ? position : found;
    }
}

TEST_F(FullStart, PagesArePublishedAgainAfterABrokerRestart)
{
    ASSERT_EQ(mUx->WaitFor(PAGES, PAGE_COUNT, Limit(120)).size(), PAGE_COUNT) << mProgram->Output();
    ASSERT_TRUE(ValueArrives(*mUx, CYCLE_STATE_URI, "READY", 120)) << mProgram->Output();
    // Counted past its first value, so that a pulse with the old count shows.
    ASSERT_EQ(mUx->WaitFor(PULSE, 2, Limit(20)).size(), 2u);
    mUx.reset();

    RunBrokerScript("restart");
    // The restarted broker holds no earlier test's messages, and what the program
    // republished before the UX server came back waits in the queues: nothing is purged.
    mUx = std::make_unique<BrokerStandIn>(OUTBOUND, BrokerPort(), true);

    // The next pulse finds the link broken and builds it again; the pages follow.
    const auto pages = mUx->WaitFor(PAGES, PAGE_COUNT, Limit(90));
    ASSERT_EQ(pages.size(), PAGE_COUNT) << mProgram->Output();
    EXPECT_EQ(Decoded<UxPage>(pages.front()).id, "home");
    EXPECT_EQ(Decoded<UxPage>(pages.back()).id, "connectionlost");
    // The strings went out before the pages, but on a queue of their own.
    EXPECT_EQ(mUx->WaitFor(STRINGS, 14, Limit(20)).size(), 14u);
    // And the program lives on: the heartbeat goes on.
    EXPECT_FALSE(mUx->WaitFor(PULSE, 1, Limit(20)).empty());
    // Registered again before it pulses on the new link: its first pulse counts from 0.
    const auto registered = mUx->WaitFor(HEARTBEAT, 1, Limit(20));
    ASSERT_FALSE(registered.empty());
    EXPECT_EQ(Decoded<UxHeartbeat>(registered.front()).value, 0);
    const auto pulses = mUx->Deliveries(PULSE);
    ASSERT_FALSE(pulses.empty());
    EXPECT_EQ(Decoded<UxHeartbeat>(pulses.front()).value, 1)
        << "a pulse went out on the new link before the registration";
    EXPECT_NE(mProgram->Output().find("publishing the pages again"), std::string::npos);
    // The broker's absence is told once, not by every pass or call that failed.
    const std::string output = mProgram->Output();
    EXPECT_LE(Occurrences(output, "Heartbeat pass failed"), 1u) << output;
    EXPECT_EQ(Occurrences(output, "Not Connected to AMQP Server"), 0u) << output;
}
