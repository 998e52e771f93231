#include "SetupTestSupport.h"

#include "params/NDoubleParam.h"
#include "params/NDynamicSetupFile.h"
#include "params/NIntParam.h"
#include "params/NListParam.h"
#include "params/NParamGroup.h"
#include "params/NSetupAddress.h"
#include "params/NSetupSystem.h"
#include "params/NStringParam.h"
#include "params/NUIStringParam.h"
#include "utils/NObserver.h"
#include "utils/NScriptedCommandRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Parameters are set by the cycle and the broker's callback thread, read by the page
// threads, and written to their files by the setup system and the dynamic setup files,
// all at once. Every value any of them sees must be one that was set, whole. Each TEST
// runs as its own process (gtest_discover_tests): the setup system is one per process.

using SetupTest::ReadAll;

namespace {

const std::vector<int> INTS = {1000001, 2000002, 3000003};
const std::vector<double> DOUBLES = {0.125, 0.375, 0.625};
// Longer than the small-string buffer: a text read during an assignment would be read
// from freed memory, not just come out mixed.
const std::vector<std::string> TEXTS = {std::string(64, 'a'), std::string(300, 'b'), std::string(1000, 'c')};
const std::vector<std::string> LABELS = {std::string(40, 'x'), std::string(400, 'y')};
const std::vector<std::string> ITEMS = {"One", "Two", "Three", "Four"};

template <typename T>
bool OneOf(const std::vector<T>& values, const T& value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

bool TextOfOneOf(const std::vector<std::string>& texts, const std::string& text)
{
    return OneOf(texts, text);
}

// Runs every action on a thread of its own, all released at once, and joins them.
void RunTogether(const std::vector<std::function<void()>>& actions)
{
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (const auto& action : actions) {
        threads.emplace_back([&go, &action] {
            while (!go.load()) {
                std::this_thread::yield();
            }
            action();
        });
    }
    go.store(true);
    for (std::thread& thread : threads) {
        thread.join();
    }
}

class ParamThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        runner->SetOutput({"/usr/bin/sync"}, "");
        NCommandRunner::Install(runner);
        std::filesystem::create_directory("setup");
        NSetupSystem::GetSetup()->mBaseFolder = "./setup/";

        count.Init(INTS[0], 0, 10000000, "Count");
        ratio.Init(DOUBLES[0], 0.0, 1.0, "Ratio");
        text.Init(TEXTS[0], "Text");
        for (size_t i = 0; i < ITEMS.size(); ++i) {
            choice.AddItem(ITEMS[i], "", static_cast<int>(i + 1));
        }
        choice.mName = "Choice";
        shown.Init(TEXTS[0], "Shown");
        shown.SetUILabel(LABELS[0]);
        for (NParam* param : std::initializer_list<NParam*>{&count, &ratio, &text, &choice, &shown}) {
            root.Add(param);
        }
    }

    // The parameters die with the test: the saver must be done with them first.
    void TearDown() override { NSetupSystem::ShutDown(); }

    SetupTest::Scratch scratch;
    std::shared_ptr<NScriptedCommandRunner> runner = std::make_shared<NScriptedCommandRunner>();
    NIntParam count;
    NDoubleParam ratio;
    NStringParam text;
    NListParam choice;
    NUIStringParam shown;
    NUtils::NParamGroup root{"threads"};
    // Registered by address: the setup system keeps them until its final save.
    NSetupAddress address{"machine.xml:/threads/"};
    NIntParam speed;
    NStringParam host;
};

// The element of a parameter in a settings file, whatever its attributes.
bool Holds(const std::string& content, const NParam& param)
{
    const std::string name = param.GetName();
    return content.find(">" + param.ToString() + "</" + name + ">") != std::string::npos;
}

TEST_F(ParamThreads, SettersReadersAndSaversSeeOnlyWholeValuesAndLoseNoChange)
{
    // The group as a named settings file and as a dynamic file; two more parameters by
    // address, whose file is written only while one of them is not yet stored.
    NSetupSystem::AddParamGroup("threads.xml", &root);
    NDynamicSetupFile dynamic("./setup/dynamic.xml", "");
    NDynamicSetupGroup* bound = dynamic.GetGroup("threads", 0, true);
    bound->mParamGroup = &root;
    bound->UpdateParamGroupStructure(false);
    speed.Init(INTS[0], 0, 10000000, "Speed");
    host.Init(TEXTS[0], "Host");
    NSetupSystem::Add(&address, &speed);
    NSetupSystem::Add(&address, &host);

    constexpr int ROUNDS = 300;
    std::atomic<int> writersLeft{5};
    std::atomic<int> torn{0};
    const auto writer = [&](const std::function<void(int)>& set) {
        return [&writersLeft, set] {
            for (int i = 0; i < ROUNDS; ++i) {
                set(i);
            }
            --writersLeft;
        };
    };
    const auto check = [&torn](bool whole) {
        if (!whole) {
            ++torn;
        }
    };
    const auto reader = [&] {
        while (writersLeft.load() > 0) {
            check(OneOf(INTS, count.GetValue()));
            check(OneOf(DOUBLES, ratio.GetValue()));
            check(TextOfOneOf(TEXTS, text.GetValue()));
            check(TextOfOneOf(TEXTS, shown.ToString()));
            check(TextOfOneOf(LABELS, shown.GetUILabel()));
            check(choice.GetId() >= 1 && choice.GetId() <= 4);
            check(TextOfOneOf(ITEMS, choice.GetLabel()));
            check(TextOfOneOf(TEXTS, host.ToString()));
        }
    };
    const auto saver = [&](const std::function<void()>& save) {
        return [&writersLeft, save] {
            while (writersLeft.load() > 0) {
                save();
            }
        };
    };

    RunTogether({
        writer([&](int i) { count.SetValue(INTS[i % 3]); }),
        writer([&](int i) {
            ratio.SetValue(DOUBLES[i % 3]);
            text.SetValue(TEXTS[(i + 1) % 3]);
        }),
        writer([&](int i) { choice.GoToID(1 + i % 4); }),
        writer([&](int i) {
            shown = TEXTS[(i + 2) % 3];
            shown.SetUILabel(LABELS[i % 2]);
        }),
        writer([&](int i) {
            speed.SetValue(INTS[i % 3]);
            host.SetValue(TEXTS[i % 3]);
        }),
        reader,
        reader,
        saver([] {
            NSetupSystem::Save(true);
            NSetupSystem::SaveParamGroups();
        }),
        saver([&] { dynamic.Save(true); }),
    });
    EXPECT_EQ(torn.load(), 0);

    // The last change of each parameter is still pending wherever a save ran into it:
    // saving only what changed writes it.
    NSetupSystem::Save(true);
    NSetupSystem::SaveParamGroups();
    ASSERT_TRUE(dynamic.Save(true));
    for (const char* file : {"setup/threads.xml", "setup/dynamic.xml"}) {
        const std::string content = ReadAll(file);
        for (const NParam* param : root.GetParams()) {
            EXPECT_TRUE(Holds(content, *param)) << file << " lacks " << param->GetName() << " " << param->ToString();
        }
    }
    const std::string machine = ReadAll("setup/machine.xml");
    EXPECT_TRUE(Holds(machine, speed)) << machine;
    EXPECT_TRUE(Holds(machine, host)) << machine;
}

// An observer that asks another thread to read the parameter and waits for the answer:
// it would wait for ever if the setter still held the parameter's lock.
class CrossThreadReader : public NObserver {
public:
    explicit CrossThreadReader(std::function<std::string()> read) : mRead(std::move(read)) {}
    void UpdateObserver(NObservable*, void*) override
    {
        auto answer = std::async(std::launch::async, mRead);
        if (answer.wait_for(std::chrono::seconds(10)) == std::future_status::ready) {
            mSeen.push_back(answer.get());
        } else {
            mSeen.push_back("(blocked)");
        }
    }
    std::function<std::string()> mRead;
    std::vector<std::string> mSeen;
};

TEST_F(ParamThreads, ObserversAreToldWithTheLockReleased)
{
    struct Case {
        NParam* param;
        std::function<void()> change;
        std::string seen;
    };
    const std::vector<Case> cases = {
        {&count, [&] { count.SetValue(INTS[1]); }, std::to_string(INTS[1])},
        {&ratio, [&] { ratio.SetValue(DOUBLES[2]); }, "0.625000"},
        {&text, [&] { text.SetValue(TEXTS[2]); }, TEXTS[2]},
        {&choice, [&] { choice.GoToID(3); }, "3"},
        {&shown, [&] { shown.SetUILabel(LABELS[1]); }, TEXTS[0]},
        {&count, [&] { count.Clear(); }, "?"},
    };
    for (const Case& c : cases) {
        CrossThreadReader observer([param = c.param] { return param->ToString(); });
        c.param->AddObserver(&observer);
        c.change();
        c.param->RemoveObserver(&observer);
        EXPECT_EQ(observer.mSeen, std::vector<std::string>{c.seen}) << c.param->GetName();
    }
}

// The job readers and rules set one flag at a time directly (a value marked invalid or
// empty, links switched) while page threads read the parameter through its getters and
// the setup writer takes it for saving: each flag is written and read whole.
TEST_F(ParamThreads, FlagsSetDirectlyBesideTheGettersAndTheSaver)
{
    NIntParam twin;
    twin.Init(INTS[1], 0, 10000000, "Twin");
    count.mLink = &twin;
    twin.mLink = &count;
    constexpr int ROUNDS = 300;
    RunTogether({
        [&] {
            for (int i = 0; i < ROUNDS; ++i) {
                count.mValid = i % 2 == 0;
                count.mEmpty = i % 3 == 0;
                count.mSet = true;
                count.mLinkEnabled = i % 4 == 0;
                count.mInvalidWhenCleared = i % 5 != 0;
            }
        },
        [&] {
            for (int i = 0; i < ROUNDS; ++i) {
                // Value and default are one number: valid or not, the getter gives it.
                EXPECT_EQ(count.GetValue(), INTS[0]);
                (void)count.IsEmpty();
                (void)count.TakeForSave();
                count.UpdateLinkedValue();
                count.Clear();
            }
        },
    });
    const int last = ROUNDS - 1;
    const bool linkEnabled = count.mLinkEnabled;
    const bool invalidWhenCleared = count.mInvalidWhenCleared;
    EXPECT_EQ(linkEnabled, last % 4 == 0);
    EXPECT_EQ(invalidWhenCleared, last % 5 != 0);
    count.mLink = nullptr;
}

// Twins set from two threads at once: each setter copies its value into the other
// parameter, so both locks are taken from both sides, one after the other.
TEST_F(ParamThreads, LinkedTwinsSetFromTwoThreadsNeitherDeadlockNorTear)
{
    NStringParam twin;
    twin.Init(TEXTS[0], "Twin");
    text.mLink = &twin;
    twin.mLink = &text;
    text.EnableLink(true, true);
    NIntParam other;
    other.Init(INTS[0], 0, 10000000, "Other");
    count.mLink = &other;
    other.mLink = &count;
    count.EnableLink(true, true);

    RunTogether({
        [&] {
            for (int i = 0; i < 300; ++i) {
                text.SetValue(TEXTS[i % 3]);
                count.SetValue(INTS[i % 3]);
            }
        },
        [&] {
            for (int i = 0; i < 300; ++i) {
                twin.SetValue(TEXTS[(i + 1) % 3]);
                other.SetValue(INTS[(i + 1) % 3]);
            }
        },
    });

    EXPECT_TRUE(TextOfOneOf(TEXTS, text.GetValue()));
    EXPECT_TRUE(TextOfOneOf(TEXTS, twin.GetValue()));
    EXPECT_TRUE(OneOf(INTS, count.GetValue()));
    EXPECT_TRUE(OneOf(INTS, other.GetValue()));
    // Once the threads are done, one more set brings the twins together again.
    text.SetValue(TEXTS[1]);
    EXPECT_EQ(twin.GetValue(), TEXTS[1]);
    text.mLink = nullptr;
    count.mLink = nullptr;
}

} // namespace
