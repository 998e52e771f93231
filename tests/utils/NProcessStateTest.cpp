#include "utils/NProcessState.h"

#include "utils/NCommandRunner.h"
#include "utils/NDiskUtils.h"
#include "utils/NFixedInterfaceList.h"
#include "utils/NLog.h"
#include "utils/NManualTickClock.h"
#include "utils/NNetworkSettings.h"
#include "utils/NScriptedCommandRunner.h"
#include "utils/NWTranslator.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::string> Names(const std::vector<NProcessState::Entry>& entries)
{
    std::vector<std::string> names;
    for (const NProcessState::Entry& entry : entries) {
        names.push_back(entry.mName);
    }
    return names;
}

// A higher object uses a lower one, so it goes back first: the higher floor, then
// within a floor the higher step; the name settles a tie whatever the link order.
TEST(NProcessStateTest, ResetsRunTopFloorFirstAndHigherStepFirst)
{
    NProcessState registry;
    std::vector<std::string> ran;
    const auto note = [&ran](const char* name) { return [&ran, name] { ran.push_back(name); }; };
    registry.Register(NProcessState::UTILS, 0, "clock", note("clock"));
    registry.Register(NProcessState::HMI, 0, "output", note("output"));
    registry.Register(NProcessState::UTILS, 50, "log", note("log"));
    registry.Register(NProcessState::TRACER, 5, "core b", note("core b"));
    registry.Register(NProcessState::HMI, 10, "input", note("input"));
    registry.Register(NProcessState::TRACER, 5, "core a", note("core a"));

    registry.Run();
    const std::vector<std::string> all = {"input", "output", "core a", "core b", "log", "clock"};
    EXPECT_EQ(ran, all);
    EXPECT_EQ(Names(registry.Ordered()), all);

    ran.clear();
    registry.Run(NProcessState::TRACER);
    EXPECT_EQ(ran, (std::vector<std::string>{"core a", "core b"}));
}

// The process-wide objects of utils register where they live; the tick clock, which
// every thread reads, goes back last.
TEST(NProcessStateTest, TheObjectsOfUtilsRegisterInTheirOrder)
{
    std::vector<std::string> utils;
    for (const NProcessState::Entry& entry : NProcessState::Process().Ordered()) {
        if (entry.mFloor == NProcessState::UTILS) {
            utils.push_back(entry.mName);
        }
    }
    EXPECT_EQ(utils, (std::vector<std::string>{"log", "translator", "network settings", "removable-disk root",
                                                "command runner", "tick clock"}));
    EXPECT_EQ(NProcessState::Process().Ordered().back().mName, "tick clock");
}

// What a test installs or sets in utils is the process's first state again after
// the reset that the test programs make before every test.
TEST(NProcessStateTest, ResetAllBringsBackWhatATestInstalledOrSet)
{
    const auto runner = std::make_shared<NScriptedCommandRunner>();
    NCommandRunner::Install(runner);
    const auto clock = std::make_shared<NManualTickClock>(1000000000);
    NTickClock::Install(clock);
    const auto interfaces = std::make_shared<NFixedInterfaceList>();
    NNetworkSettings::SetInterfaceList(interfaces);
    NNetworkSettings::SetBroadcastAddress("127.0.0.1");
    NDiskUtils::SetMountRoot("/tmp/sandbox");
    NLog::mMinLogLevel = -1;
    NUtils::NWTranslator::SetCurrentLanguage(NUtils::NWTranslator::GERMAN);

    NProcessState::ResetAll();

    EXPECT_NE(NCommandRunner::Get(), runner);
    EXPECT_TRUE(NCommandRunner::Get()->RunsRealPrograms());
    EXPECT_NE(NTickClock::Get(), clock);
    EXPECT_TRUE(NTickClock::Get()->MovesByItself());
    EXPECT_NE(NNetworkSettings::GetInterfaceList(), interfaces);
    EXPECT_EQ(NNetworkSettings::GetBroadcastAddress(), NNetworkSettings::DEFAULT_BROADCAST_ADDRESS);
    EXPECT_EQ(NDiskUtils::GetMountRoot(), "");
    EXPECT_EQ(NLog::mMinLogLevel.load(), NLog::LOG_LEVEL_7);
    EXPECT_EQ(NUtils::NWTranslator::GetCurrentLanguage(), NUtils::NWTranslator::ENGLISH);
}

// A folder added to the build's floors needs its floor here, in the same place.
TEST(NProcessStateTest, TheFloorsAreTheBuildsFloorsInItsOrder)
{
    const std::vector<std::pair<NProcessState::Floor, std::string>> floors = {
        {NProcessState::LIBHMI, "libhmi"}, {NProcessState::UTILS, "utils"},   {NProcessState::PARAMS, "params"},
        {NProcessState::PROCESS, "process"}, {NProcessState::JOB, "job"},     {NProcessState::TRACER, "tracer"},
        {NProcessState::DCS, "dcs"},       {NProcessState::MACHINE, "machine"}, {NProcessState::CYCLE, "cycle"},
        {NProcessState::HMI, "hmi"},       {NProcessState::PAGES, "pages"},   {NProcessState::APP, "app"}};
    std::string names;
    for (std::size_t i = 0; i < floors.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(floors[i].first), i) << floors[i].second;
        names += (i == 0 ? "" : " ") + floors[i].second;
    }
    EXPECT_EQ(names, ZANDOR_FLOORS_TEXT);
}

} // namespace
