/*
 * Starts the test program again as a saver: an environment variable makes a gtest environment
 * enter the save loop instead of letting the tests run. The parent first writes both files with 0,
 * then for each round starts a saver, waits for a byte on a pipe, kills and reaps it, and loads
 * the files into fresh parameters. The files in the scratch folder carry the state from one saver
 * to the next, so the saved number grows over the whole run.
 */
#include "SetupTestSupport.h"

#include "params/NDynamicSetupFile.h"
#include "params/NIntParam.h"
#include "params/NParamGroup.h"
#include "params/NSetupAddress.h"
#include "params/NSetupFile.h"
#include "params/NXmlSetupParser.h"
#include "tests/support/SelfProgram.h"
#include "tests/support/TimeScale.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

// The instrument is switched off by pulling the power. A child process saves both
// kinds of setup file in a loop and is killed at random moments; after each kill
// both files must load and hold the values of one save, old or new, never a mix.

namespace {

const char* const CHILD_VARIABLE = "ZANDOR_SETUP_SAVE_LOOP";
const char* const TEST_NAME = "SetupDurability.KilledSavesLeaveWholeFiles";
const std::string XML_FILE = "kill.xml";
const std::string DYNAMIC_FILE = "kill.dynamic.xml";
constexpr int VALUE_COUNT = 200;
// Start value and lower limit of each parameter, below any number saved. A parameter that a load
// leaves out keeps -1 and so differs from its neighbours.
constexpr int SENTINEL = -1;

// One save's worth of values: the same number in every parameter.
struct Values {
    // Registers the same parameters in both the group for the dynamic file and the folder of the
    // XML file, so one Set supplies both saves.
    Values()
    {
        for (int i = 0; i < VALUE_COUNT; ++i) {
            params.push_back(std::make_unique<NIntParam>());
            params.back()->Init(SENTINEL, SENTINEL, 1000000000, "v" + std::to_string(i));
            group.Add(params.back().get());
        }
        NSetupGroup* folder = xml.CreateGroup(&xml, "values");
        for (const auto& param : params) {
            folder->AddParam(param.get());
        }
    }
    void Set(int value)
    {
        for (const auto& param : params) {
            param->SetValue(value);
        }
    }
    // The value all parameters share, or a text saying how they differ.
    ::testing::AssertionResult Same(int& value) const
    {
        value = params.front()->GetValue();
        for (const auto& param : params) {
            if (param->GetValue() != value) {
                return ::testing::AssertionFailure()
                       << param->GetName() << " holds " << param->GetValue() << " where v0 holds " << value;
            }
        }
        return ::testing::AssertionSuccess();
    }

    // Declared before group and xml so that it is destroyed after them: both are given raw
    // pointers to these parameters.
    std::vector<std::unique_ptr<NIntParam>> params;
    NUtils::NParamGroup group{"values"};
    NSetupFile xml{XML_FILE};
};

int LoadXml(Values& values)
{
    NSetupAddress address(XML_FILE + ":/values/");
    NXmlSetupParser().Read(XML_FILE, &values.xml, &address);
    int value = 0;
    EXPECT_TRUE(values.Same(value)) << XML_FILE;
    return value;
}

// The group keeps the address of values.group, so callers declare the Values before the file and
// it outlives it.
int LoadDynamic(Values& values, NDynamicSetupFile& file)
{
    file.Load();
    EXPECT_TRUE(file.mFileLoaded) << DYNAMIC_FILE;
    NDynamicSetupGroup* group = file.GetGroup("values", 0, true);
    group->mParamGroup = &values.group;
    group->UpdateParamGroupStructure(false);
    int value = 0;
    EXPECT_TRUE(values.Same(value)) << DYNAMIC_FILE;
    return value;
}

[[noreturn]] void SaveForever(int readyFd)
{
    Values values;
    NDynamicSetupFile file(DYNAMIC_FILE, "");
    // Goes on from the higher number. If a kill left 8 in the XML file and 7 in the dynamic one,
    // the next save puts 9 in both, and neither file goes back.
    int value = std::max(LoadXml(values), LoadDynamic(values, file));
    bool told = false;
    for (;;) {
        values.Set(++value);
        NXmlSetupParser().Write(XML_FILE, &values.xml);
        file.Save(true);
        // The byte goes out only after both files were saved once, so a kill that follows it finds
        // at least one new save. A failed write is tried again after the next save.
        if (!told) {
            const char ready = 'r';
            told = ::write(readyFd, &ready, 1) == 1;
        }
    }
}

// In the child the test program is started again with the variable set: the loop
// runs before any test and never returns.
class SaveLoop : public ::testing::Environment {
public:
    void SetUp() override
    {
        const char* request = std::getenv(CHILD_VARIABLE);
        if (request == nullptr) {
            return;
        }
        const std::string text(request);
        // The request is the pipe's descriptor and the folder, as in "5:/tmp/x". Only the first
        // colon splits it, so the folder may hold colons itself.
        const size_t colon = text.find(':');
        if (::chdir(text.substr(colon + 1).c_str()) != 0) {
            ::_exit(2);
        }
        SaveForever(std::atoi(text.substr(0, colon).c_str()));
    }
};

// gtest owns registered environments.
::testing::Environment* const gSaveLoop = ::testing::AddGlobalTestEnvironment(new SaveLoop);

// Returns the saver's process id and the read end of its ready pipe, or -1 if the pipe or the fork
// failed. The write end stays open across execv, which is why its bare number can be passed on.
pid_t StartSaver(int& readFd)
{
    int fds[2];
    if (::pipe(fds) != 0) {
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // The child's test report would repeat a hundred times; its errors still show.
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDOUT_FILENO);
        const std::string request = std::to_string(fds[1]) + ":" + std::filesystem::current_path().string();
        ::setenv(CHILD_VARIABLE, request.c_str(), 1);
        std::vector<std::string> command = ZandorTest::SelfProgram();
        // gtest sets up environments only if a test is selected, so TEST_NAME must match the test
        // below or the save loop would not start.
        command.push_back(std::string("--gtest_filter=") + TEST_NAME);
        // These pointers lead into the strings of command, which must stay unchanged until execv.
        std::vector<char*> argv;
        for (std::string& arg : command) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    readFd = fds[0];
    return pid;
}

bool WaitForReady(int fd)
{
    pollfd entry{fd, POLLIN, 0};
    char ready = 0;
    const int timeoutMs = static_cast<int>(ZandorTest::Scaled(std::chrono::seconds(20)).count());
    // A saver that dies early closes the last write end: poll then returns at once and read gives
    // 0, so the result is false without the full wait.
    return ::poll(&entry, 1, timeoutMs) == 1 && ::read(fd, &ready, 1) == 1;
}

TEST(SetupDurability, KilledSavesLeaveWholeFiles)
{
    SetupTest::Scratch scratch;
    {
        // Each saver begins by loading both files, so they must exist before the first one starts.
        Values values;
        values.Set(0);
        ASSERT_TRUE(NXmlSetupParser().Write(XML_FILE, &values.xml));
        NDynamicSetupFile file(DYNAMIC_FILE, "");
        file.Add(&values.group);
        ASSERT_TRUE(file.Save(false));
    }
    const unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayUs(0, 20000);
    const auto deadline = std::chrono::steady_clock::now() + ZandorTest::Scaled(std::chrono::seconds(40));

    int lastXml = 0;
    int lastDynamic = 0;
    int kills = 0;
    for (; kills < 100 && std::chrono::steady_clock::now() < deadline; ++kills) {
        int readFd = -1;
        const pid_t pid = StartSaver(readFd);
        // Must come before the kill: with a pid of -1 the signal would go to every process this
        // user may signal.
        ASSERT_GT(pid, 0);
        // Only asserted after the kill and the wait, so that a failed start leaves no child
        // behind.
        const bool ready = WaitForReady(readFd);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(readFd);
        ASSERT_TRUE(ready) << "the saver did not start";
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saver ended by itself";

        Values values;
        const int xml = LoadXml(values);
        // Separate parameters, since a dynamic load that filled in nothing would otherwise pass
        // with the numbers of the XML file.
        Values dynamicValues;
        NDynamicSetupFile file(DYNAMIC_FILE, "");
        const int dynamic = LoadDynamic(dynamicValues, file);
        ASSERT_FALSE(HasFailure()) << "after kill " << kills;
        // Also catches a load that filled in nothing: all parameters would agree on -1, but the
        // last number is at least 0.
        EXPECT_GE(xml, lastXml);
        EXPECT_GE(dynamic, lastDynamic);
        lastXml = xml;
        lastDynamic = dynamic;
    }
    // On a slow machine the deadline may end the loop before 100 kills, but fewer than 20 prove
    // too little.
    EXPECT_GE(kills, 20);
    // Every run saved at least once before it was killed.
    EXPECT_GE(lastXml, kills);
    // The dynamic file is saved second, so a kill between the two saves can leave it one number
    // behind.
    EXPECT_GE(lastDynamic, kills - 1);
}

} // namespace
